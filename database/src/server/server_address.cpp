#include "database/server_address.h"

#include <array>
#include <charconv>

#include "database/error.h"

namespace database {
namespace {

// The names are in lower case because schemeOf lowers the scheme of the address before it
// compares. Two spellings may share one driver.
struct Scheme {
    std::string_view name;
    std::string_view driver;
};
constexpr std::array<Scheme, 6> kSchemes{{{"postgresql", "QPSQL"},
                                          {"postgres", "QPSQL"},
                                          {"mysql", "QMYSQL"},
                                          {"mariadb", "QMYSQL"},
                                          {"sqlite", "QSQLITE"},
                                          {"odbc", "QODBC"}}};

// Changes A to Z byte by byte, so the result does not depend on the locale and the bytes of UTF-8
// characters stay as they are.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

const Scheme* schemeOf(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return nullptr;
    const std::string name = lowerAscii(text.substr(0, colon));
    for (const Scheme& scheme : kSchemes) {
        if (scheme.name == name) return &scheme;
    }
    return nullptr;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replaces each "%XX" by its byte: "a%2Fb" becomes "a/b". A '%' without two hex digits throws, and
// `part` names the piece in that message.
std::string decoded(std::string_view text, std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" the test is 2 < 2, so high is -1, and low
        // is then not read past the end.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0) throw Error("the " + std::string(part) + " has a '%' without two hex digits");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// "user[:password]@" before the host, when there is an '@'.
void readUser(std::string_view& rest, ServerAddress& address, std::string& shown) {
    // The last '@' ends the login and the first ':' inside it ends the user name, so "me:a@b@db1"
    // gives the password "a@b" and the host "db1".
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos) return;
    const std::string_view user = rest.substr(0, at);
    const std::size_t colon = user.find(':');
    address.user = decoded(user.substr(0, colon), "user name");
    // "me:@db1" sets an empty password while "me@db1" sets none. ServerConnection::connect asks
    // for a login in the second case.
    if (colon != std::string_view::npos) {
        address.password = decoded(user.substr(colon + 1), "password");
    }
    shown += std::string(user.substr(0, colon)) + "@";
    rest.remove_prefix(at + 1);
}

void readHostAndPort(std::string_view hostPort, ServerAddress& address) {
    const std::size_t colon = hostPort.rfind(':');
    const bool bracketed = !hostPort.empty() && hostPort.front() == '[';
    // Inside brackets a colon belongs to the host unless it follows the ']': "[::1]" has no port,
    // "[::1]:5432" has port 5432.
    if (colon != std::string_view::npos && (!bracketed || hostPort[colon - 1] == ']')) {
        const std::string_view digits = hostPort.substr(colon + 1);
        int port = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // The number must fill the text after the colon: "5432x" stops early, while an empty text
        // or one too large for an int sets error.
        if (error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
            port > 65535) {
            throw Error("the port must be a number from 1 to 65535, not \"" + std::string(digits) +
                        "\"");
        }
        address.port = port;
        hostPort = hostPort.substr(0, colon);
    }
    if (bracketed && hostPort.size() >= 2 && hostPort.back() == ']') {
        hostPort = hostPort.substr(1, hostPort.size() - 2);
    }
    address.host = decoded(hostPort, "host");
}

// "?key=value&..." after the database: the socket of a local server.
void readOptions(std::string_view query, ServerAddress& address) {
    while (!query.empty()) {
        // Takes one pair off the front each time round. A key without '=' has an empty value, and
        // an empty pair, as in "a=1&&b=2", is refused as an unknown option.
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string key = lowerAscii(pair.substr(0, equals));
        const std::string value = equals == std::string_view::npos
                                      ? std::string()
                                      : decoded(pair.substr(equals + 1), key);
        // The value replaces the host read before the '/'. An option is tied to its driver, so
        // "socket" is refused for PostgreSQL and "host" for MySQL.
        if (key == "host" && address.driver == "QPSQL") {
            address.host = value;
        } else if (key == "socket" && address.driver == "QMYSQL") {
            address.socket = value;
        } else {
            throw Error("the address option \"" + key + "\" is not known here");
        }
    }
}

}  // namespace

bool ServerAddress::needsLogin() const {
    return driver != "QSQLITE";
}

bool isServerAddress(std::string_view text) {
    return schemeOf(text) != nullptr;
}

ServerAddress parseServerAddress(std::string_view text) {
    const Scheme* scheme = schemeOf(text);
    if (scheme == nullptr) {
        throw Error("not a database address (postgresql://, mysql://, sqlite://, odbc://)");
    }
    ServerAddress address;
    address.driver = scheme->driver;
    std::string_view rest = text.substr(text.find("://") + 3);
    std::string shown = std::string(text.substr(0, text.find("://") + 3));
    if (address.driver == "QSQLITE") {
        address.database = decoded(rest, "file name");
        if (address.database.empty()) throw Error("the address names no SQLite file");
        address.shown = std::string(text);
        return address;
    }
    const std::size_t queryAt = rest.find('?');
    const std::string_view query =
        queryAt == std::string_view::npos ? std::string_view() : rest.substr(queryAt + 1);
    // The query is cut off before readUser runs, so an '@' inside an option is not taken for the
    // end of the login.
    rest = rest.substr(0, queryAt);
    readUser(rest, address, shown);
    shown += std::string(rest);
    if (!query.empty()) shown += "?" + std::string(query);
    if (address.driver == "QODBC") {
        address.database = decoded(rest, "data source name");
        if (address.database.empty()) throw Error("the address names no ODBC data source");
    } else {
        const std::size_t slash = rest.find('/');
        readHostAndPort(rest.substr(0, slash), address);
        if (slash != std::string_view::npos) {
            address.database = decoded(rest.substr(slash + 1), "database name");
        }
        if (address.database.empty()) throw Error("the address names no database");
    }
    readOptions(query, address);
    address.shown = shown;
    return address;
}

namespace {

// The reverse of decoded. '%' is itself in kSyntax, so that text which already looks encoded
// survives the round trip: "a%2F" becomes "a%252F".
std::string encoded(std::string_view part) {
    static constexpr std::string_view kSyntax = "%@:/?&#[] ";
    std::string out;
    for (const char c : part) {
        if (kSyntax.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

}  // namespace

std::string formatServerAddress(std::string_view scheme, std::string_view host,
                                std::optional<int> port, std::string_view database,
                                std::string_view user) {
    const std::string start = std::string(scheme) + "://";
    if (scheme == "sqlite") return start + std::string(database);
    const std::string login = user.empty() ? std::string() : encoded(user) + "@";
    if (scheme == "odbc") return start + login + encoded(database);
    const bool socket = !host.empty() && host.front() == '/';
    std::string address = start + login;
    if (socket && scheme == "mysql") address += "localhost";
    // Colons are encoded too, so the host "::1" becomes "%3A%3A1" and is read back whole, with no
    // part of it taken for a port.
    if (!socket) address += encoded(host);
    if (port) address += ":" + std::to_string(*port);
    address += "/" + encoded(database);
    if (socket) address += (scheme == "mysql" ? "?socket=" : "?host=") + encoded(host);
    return address;
}

std::string shownAddress(std::string_view text) {
    if (!isServerAddress(text)) return std::string(text);
    try {
        return parseServerAddress(text).shown;
    } catch (const Error&) {
        // An address we cannot read may still hold a password: show only its scheme.
        return std::string(text.substr(0, text.find("://") + 3)) + "…";
    }
}

}  // namespace database
