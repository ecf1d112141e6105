/*
 * Keeps the control tree and each control's properties, and reports changes to the attached peer.
 * Setters store the new value before they call notify, so a peer that reads the control back sees
 * the new state. Geometry has two layers: setBounds records a design rectangle, placeFromDesign
 * scales it, and place stores the pixels in use. Both dpi and dispatch depend on form(), which
 * walks up the parents; outside a form they fall back to kDesignDpi and a direct call.
 */
#include "forms/control.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/form.h"
#include "forms/scaling.h"

namespace veilon::forms {

Control::Control(std::string name, Control* parent) : name_(std::move(name)), parent_(parent) {
    if (parent_) parent_->children_.push_back(this);
}

Control::~Control() {
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children are not deleted here, because parent links carry no ownership. Clearing their link
    // lets a parent and its children be destroyed in either order.
    for (Control* child : children_)
        child->parent_ = nullptr;
}

Form* Control::form() {
    for (Control* c = this; c; c = c->parent_)
        if (auto* f = dynamic_cast<Form*>(c)) return f;
    return nullptr;
}

Application* Control::application() {
    Form* f = form();
    return f ? &f->app() : nullptr;
}

void Control::setBounds(int left, int top, int width, int height) {
    // Stored as edges, not sizes: (10, 20, 100, 30) becomes 10, 20, 110, 50.
    design_ = {left, top, left + width, top + height};
    placeFromDesign();
}

void Control::placeFromDesign() {
    if (dynamic_cast<Form*>(this)) {
        // A form's outer size comes from its back end, with the frame for its dpi.
        if (!static_cast<Form*>(this)->realized())
            place(design_.Left, design_.Top, design_.width(), design_.height());
        return;
    }
    winapi::Rect r = placementAtDpi(*this, dpi());
    place(r.Left, r.Top, r.width(), r.height());
}

int Control::dpi() const {
    const Form* f = const_cast<Control*>(this)->form();
    return f ? f->dpi() : kDesignDpi;
}

void Control::place(int left, int top, int width, int height) {
    // An unchanged rectangle stops here, so a repeated layout pass does not disturb the peer.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    notify(Change::Bounds);
}

void Control::setCaption(std::string text) {
    if (text == caption_) return;
    caption_ = std::move(text);
    notify(Change::Text);
}

void Control::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    notify(Change::Visible);
}

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    notify(Change::Enabled);
}

void Control::setFont(Font f) {
    font_ = std::move(f);
    notify(Change::Font);
}

void Control::setColor(Color c) {
    if (c == color_) return;
    color_ = c;
    notify(Change::Color);
}

void Control::setHint(std::string hint, bool show) {
    hint_ = std::move(hint);
    showHint_ = show;
    notify(Change::Hint);
}

void Control::attachPeer(std::unique_ptr<ControlPeer> peer) {
    peer_ = std::move(peer);
}
void Control::detachPeer() {
    peer_.reset();
}

void Control::dispatch(const std::function<void()>& handler) {
    if (Application* app = application())
        app->dispatch(handler);
    else
        handler();
}

void Control::layoutChildren(int clientWidth, int clientHeight) {
    // Aligned children take their edge in creation order, the client-aligned one
    // the rest; then each lays out its own children.
    int l = 0, t = 0, r = clientWidth, b = clientHeight;
    // In a 200 by 100 area, a top child 20 high gets (0, 0, 200, 20), and a left child 50 wide
    // after it gets (0, 20, 50, 80). Visibility is not tested, so a hidden aligned child still
    // takes its edge.
    for (Control* c : children_) {
        switch (c->align()) {
        case Align::Top:
            c->place(l, t, r - l, c->height());
            t += c->height();
            break;
        case Align::Bottom:
            c->place(l, b - c->height(), r - l, c->height());
            b -= c->height();
            break;
        case Align::Left:
            c->place(l, t, c->width(), b - t);
            l += c->width();
            break;
        case Align::Right:
            c->place(r - c->width(), t, c->width(), b - t);
            r -= c->width();
            break;
        case Align::Client:
        case Align::None:
            break;
        }
    }
    // Needs a pass of its own, since edge children created later also shrink the rest. In the
    // example above it is (50, 20, 150, 80).
    for (Control* c : children_)
        if (c->align() == Align::Client) c->place(l, t, std::max(0, r - l), std::max(0, b - t));
    for (Control* c : children_)
        c->layoutChildren(c->width(), c->height());
}

} // namespace veilon::forms
