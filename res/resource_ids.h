/* Resource ids of veilon.exe, shared by veilon.rc and the C++ code.
   Plain #defines only: windres reads this file too. */
#ifndef VEILON_RESOURCE_IDS_H
#define VEILON_RESOURCE_IDS_H

/* Icons: 32x32 and 16x16, 16 colours. The first icon is the program's own. */
#define IDI_VEILON 1
/* The tray icon's animation frames while a window is being pointed at, in order. */
#define IDI_ANIM1 11
#define IDI_ANIM2 12
#define IDI_ANIM3 13
/* The find dialog's finder: the target at rest, and its empty place while it is dragged. */
#define IDI_FINDER 21
#define IDI_FINDER_EMPTY 22

/* Bitmaps: 24-bit, magenta (RGB 255,0,255) is their mask colour. */
#define IDB_TREE 101          /* the tree's 11 pictures of 16x16, side by side */
#define IDB_SAVE_SETTINGS 102 /* 24x22: "Save window settings" */
#define IDB_SAVE 103          /* 24x22: "Save" */
#define IDB_DELETE 104        /* 24x22: "DELETE" */
#define IDB_OK 105            /* 24x22: "OK" */
#define IDB_APPLY 106         /* 24x22: "Apply new size" */
#define IDB_CANCEL 107        /* 24x22: "Cancel" */

/* Each picture drawn again at twice its size has that one under its id plus this. */
#define VEILON_PICTURE_2X 1000

/* The about box's picture, 681x306, a JPEG file held as RCDATA. */
#define IDR_ABOUT 201

/* Sizes the pictures are drawn in. */
#define VEILON_MASK_COLOR 0x00FF00FF /* magenta; the same as a COLORREF and as 0xRRGGBB */
#define VEILON_TREE_PICTURE_SIZE 16
#define VEILON_TREE_PICTURE_COUNT 11
#define VEILON_BUTTON_PICTURE_WIDTH 24
#define VEILON_BUTTON_PICTURE_HEIGHT 22
#define VEILON_ABOUT_PICTURE_WIDTH 681
#define VEILON_ABOUT_PICTURE_HEIGHT 306

#endif
