#pragma once

#include <iconv.h>

#include <string>

#include "format/bytes.h"
#include "jet/value_text.h"

namespace jet {

// Jet 4 text: 0xFF 0xFE starts compressed text, where each 0x00 byte toggles between one and
// two bytes a character; anything else is UCS-2LE.
std::u16string decodeJet4Text(Bytes stored);
void decodeJet4Text(Bytes stored, std::u16string& into);

// Turns stored text into Unicode: Jet 4 UCS-2 (plain or compressed), Jet 3 code-page bytes.
class TextCodec {
  public:
    TextCodec(Format format, int codePage);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    int codePage() const { return codePage_; }

    // A text or memo value as stored in a row, or a name in a table definition.
    std::u16string decode(Bytes stored);
    // Reuses `into`'s buffer; inline, as a scan decodes each text of each row through it.
    void decode(Bytes stored, std::u16string& into) {
        if (format_ == Format::Jet3) {
            into = decodeCodePage(stored);
        } else {
            decodeJet4Text(stored, into);
        }
    }

  private:
    std::u16string decodeCodePage(Bytes stored);

    Format format_;
    int codePage_;
    iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace jet
