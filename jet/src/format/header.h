#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/page_format.h"

namespace jet {

// The decoded database header (page 0), its masked area unmasked.
struct Header {
    FormatLayout layout = kJet4Layout;
    int versionByte = 0;
    int codePage = 0;
    SortOrder sortOrder;
    std::uint32_t databaseKey = 0;  // non-zero: every page but the header is RC4-encrypted
    std::u16string password;        // empty when the database has none
};

// Reads the format from the first bytes of a file; Error when it is not an Access database.
FormatLayout detectFormat(Bytes start);

// Decodes the header page. Jet 3 passwords are decoded in the header's code page by the caller.
Header decodeHeader(Bytes page);

// Jet 3 keeps the password as code-page bytes; the raw 20 bytes, NULs trimmed.
std::string jet3PasswordBytes(Bytes page);

}  // namespace jet
