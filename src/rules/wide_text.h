#pragma once

// Texts as the user saw them (wide, held as UTF-8) beside the ANSI texts of a
// rule, and where the record keeps them.
//
// The record format gives a short string 127 character bytes of which only
// the first "length" carry meaning. The bytes behind the caption's, the class
// name's and the module's text, taken in that order as one run, hold the wide
// part; a reader of the format ignores them, so an older build reads the same
// ANSI rule from the record:
//
//   'W' 0xB7                 mark
//   kinds                    bits 0-1 the caption, bits 2-3 the module:
//                            0 none, 1 UTF-8 text, 2 digest, 3 the ANSI text
//                            itself (all of it ASCII); bits 4-7 zero
//   caption part, module part  text: a length byte (1 to 255) and the UTF-8
//                            bytes; digest: 8 bytes, little-endian; else nothing
//   CRC-32                   4 bytes, little-endian, over the record with the
//                            run zeroed, then over the run from the mark to the
//                            end of the module part
//
// A text that does not fit whole is kept as its digest (FNV-1a, 64 bits, of the
// UTF-8), first the module's, then the caption's; where not even that fits,
// the part is left out and the rule is its ANSI rule. The CRC covers the whole
// record, so a record that a program unaware of the wide part changed in any
// byte loses it.
//
// The record's three filler bytes (429 to 431) keep how the caption matches,
// where it is other than Is (an Is rule leaves them zero, as every older
// build writes them):
//
//   429  the match (CaptionMatch, 1 to 4)
//   430  0xC3 ^ the match
//   431  the low byte of the CRC-32 of the record with the bytes behind the
//        texts and byte 431 zeroed
//
// Anything else there, or a record changed since, reads as Is: an exact
// caption matches fewer windows than any other match, never more. Older
// builds ignore the filler and so read such a rule as an exact caption rule.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/saved_window.h"

namespace veilon::rules {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF,
// no zero character.
bool valid_utf8(std::string_view utf8);
// The UTF-16 units of well-formed UTF-8.
std::size_t utf16_units(std::string_view utf8);
// The longest start of well-formed UTF-8 with at most `units` UTF-16 units,
// whole characters only.
std::string cut_to_units(std::string_view utf8, std::size_t units);
// FNV-1a, 64 bits, of the UTF-8 bytes.
uint64_t wide_digest(std::string_view utf8);

// Writes the rule's wide texts behind the ANSI texts already in the record.
void put_wide_part(SavedWindowRecord& record, const TSavedWindow& rule);
// Fills CaptionWide and ModuleWide of a rule whose ANSI texts were read from
// the record; both stay None unless the wide part is whole and sound.
void get_wide_part(std::span<const uint8_t, SavedWindowRecordSize> record, TSavedWindow& rule);
// Writes the match into the filler of a record whose other fields are in;
// before put_wide_part, whose check sum covers it.
void put_match_part(SavedWindowRecord& record, CaptionMatch match);
CaptionMatch get_match_part(std::span<const uint8_t, SavedWindowRecordSize> record);

} // namespace veilon::rules
