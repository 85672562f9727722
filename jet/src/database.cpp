/*
 * Opens a Jet or ACE database file and hands out its tables. The constructor works in a fixed
 * order: format, pager, header, text codec, password, database key, catalog, and last the
 * relationship guard when writing. Tables are built on first request by name and kept by
 * definition page, and checking and the guard reach them through the same lookup. When the pager
 * reports a change by another program, the catalog and the open tables are read again behind the
 * references callers hold. Failures on opening leave as errors that begin with the file's path.
 */
#include "jet/database.h"

#include <algorithm>
#include <map>

#include "check/check.h"
#include "check/complex_links.h"
#include "format/header.h"
#include "io/file_lock.h"
#include "io/journal.h"
#include "io/pager.h"
#include "relation/relationship_guard.h"
#include "table/catalog.h"
#include "table/table_impl.h"

namespace jet {
namespace {

// Chinese Jet 3 files often say 1252 in their header while their text is GBK: for this
// program's users, a header saying 1252 means code page 936 unless the caller names one.
constexpr int kJet3HeaderWestern = 1252;
constexpr int kJet3ChineseDefault = 936;

// What a library below the engine says on a failure means nothing to a user.
constexpr const char* kUnhandled = "holds data that cannot be handled (the file may be damaged)";

// The caller's choice wins, even 1252; without one, a header saying 1252 or 0 gives 936, and
// another value such as 1251 is used as it stands.
int jet3CodePage(const Header& header, const OpenOptions& options) {
    if (options.codePage) return *options.codePage;
    if (header.codePage == kJet3HeaderWestern || header.codePage == 0) return kJet3ChineseDefault;
    return header.codePage;
}

// Folds A to Z only. Other bytes pass unchanged, so names that differ in the case of an accented
// letter stay different names.
std::string lowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

Storage& storageOf(const OpenOptions& options) {
    return options.storage != nullptr ? *options.storage : Storage::system();
}

// An error of the engine, named after the file unless it names it already.
Error naming(const std::string& path, const Error& error) {
    const std::string message = error.what();
    // rfind from position 0 is a prefix test: for a.mdb, "a.mdb: wrong" is kept as it is, while
    // "wrong" becomes "a.mdb: wrong". Errors may thus pass through here more than once without
    // repeating the path.
    if (message.rfind(path + ": ", 0) == 0) return error;
    return Error(path + ": " + message);
}

// Enough of the file's start to tell its format, whatever its page size.
PageImage readStart(const File& file) {
    // Cut to the file's size, so a short file gives a short image, and an empty file an empty one,
    // for detectFormat() to judge.
    PageImage start(std::min<std::uint64_t>(file.size(), kJet4Layout.pageSize));
    file.readAt(0, start);
    return start;
}

class DatabaseImpl final : public Database {
  public:
    DatabaseImpl(const std::string& path, const OpenOptions& options) {
        Storage& storage = storageOf(options);
        std::unique_ptr<File> file =
            storage.open(path, options.writable ? OpenMode::ReadWrite : OpenMode::Read);
        const FormatLayout detected = detectFormat(readStart(*file));
        // The pager needs the page size before it can read a page, so the format is told from the
        // raw file first, while `file` is still owned here.
        pager_ = std::make_unique<Pager>(storage, std::move(file), detected.pageSize);
        if (options.writable) pager_->enableWriting(options.commitInterval);
        // Held to the end of the constructor, so header, password and catalog are read under one
        // scope.
        const Pager::ReadScope reading(*pager_);
        if (pager_->rolledBackJournal()) {
            recovery_ = path + ": an interrupted change (" + journalPathFor(path) +
                        ") was rolled back before reading";
        }
        const PageRef first = pager_->read(0);
        header_ = decodeHeader(*first);
        layout_ = header_.layout;
        // Refused before the password is looked at or the catalog read.
        if (layout_.format == Format::Ace && header_.databaseKey != 0) {
            throw Error("the database is encrypted with Office encryption, which is not supported");
        }
        const int codePage =
            layout_.format == Format::Jet3 ? jet3CodePage(header_, options) : header_.codePage;
        // Must exist before verifyPassword(), which decodes a Jet 3 password with it.
        text_ = std::make_unique<TextCodec>(layout_.format, codePage);
        verifyPassword(*first, options.password);
        // Set after page 0 has given the key and before readCatalog() goes on to other pages.
        pager_->setDatabaseKey(header_.databaseKey);
        values_ = std::make_unique<ValueDecoder>(*pager_, layout_, *text_);
        context_ =
            std::make_unique<DatabaseContext>(DatabaseContext{*pager_, layout_, *text_, *values_});
        catalog_ = readCatalog(*context_);
        // Comes after the catalog is read, because the guard finds tables through table(), which
        // searches it. A database opened for reading gets no guard.
        if (options.writable) guardRelationships();
        // Registered last, when all that reread() uses is in place. The callback holds `this`, so
        // the object must not move; open() builds it on the heap.
        pager_->onFileChanged([this] { reread(); });
    }

    const std::string& path() const override { return pager_->path(); }
    const std::string& recovery() const override { return recovery_; }
    Format format() const override { return layout_.format; }
    int codePage() const override { return text_->codePage(); }
    SortOrder sortOrder() const override { return header_.sortOrder; }

    std::vector<std::string> tableNames() const override {
        std::vector<std::string> names;
        for (const CatalogEntry& entry : catalog_) names.push_back(entry.name);
        return names;
    }

    Table& table(std::string_view name) override {
        // First, since catching up with another program's change replaces the catalog.
        const Pager::ReadScope reading(*pager_);
        const std::string wanted = lowerAscii(name);
        for (const CatalogEntry& entry : catalog_) {
            if (lowerAscii(entry.name) != wanted) continue;
            // operator[] puts an empty slot in the map before the table is built. Both handlers
            // below erase it on failure; a null left there would be dereferenced by the next
            // reread().
            auto& slot = tables_[entry.definitionPage];
            if (!slot) {
                try {
                    slot = std::make_unique<TableImpl>(
                        *context_, entry.name,
                        readTableDefinition(*pager_, layout_, *text_, entry.definitionPage),
                        entry.properties, entry.propertiesFault);
                } catch (const Error& e) {
                    tables_.erase(entry.definitionPage);
                    throw Error(path() + ": table " + entry.name + ": " + e.what());
                } catch (const std::exception&) {
                    tables_.erase(entry.definitionPage);
                    throw Error(path() + ": table " + entry.name + ": its definition at page " +
                                std::to_string(entry.definitionPage) + " " + kUnhandled);
                }
            }
            return *slot;
        }
        throw Error(path() + ": no table named " + std::string(name));
    }

    void beginWriting() override {
        try {
            pager_->beginWriting();
        } catch (const Error& e) {
            throw naming(path(), e);
        }
    }
    void commit() override { pager_->endWriting(); }
    std::uint64_t rereads() const override { return pager_->rereads(); }
    void commitIfDue() override { pager_->commitIfDue(); }
    std::uint64_t changesPosted() const override { return pager_->changesStaged(); }
    std::uint64_t changesSaved() const override { return pager_->changesSaved(); }

    std::vector<std::string> check() override {
        // Spans the whole check: the loop walks catalog_ while table() opens scopes of its own,
        // and a reread in between would replace the catalog under the loop.
        const Pager::ReadScope reading(*pager_);
        std::vector<CheckedTable> tables;
        for (const CatalogEntry& entry : catalog_) {
            auto& impl = static_cast<TableImpl&>(table(entry.name));
            // The lambda refers to the table itself, which tables_ owns, so it stays usable after
            // the loop step ends.
            tables.push_back(
                {entry.name, &impl.definition(), [&impl](Bytes stored, std::vector<Value>& values) {
                     impl.keyValuesInto(stored, values);
                 }});
        }
        // Notes tell of the latest check only; the reference checkNotes() returned earlier sees
        // them replaced.
        checkNotes_.clear();
        std::vector<std::string> faults = checkTables(*pager_, layout_, tables, &checkNotes_);
        if (layout_.format == Format::Ace) {
            for (std::string& fault : checkComplexLinks(*context_, readEveryTable(*context_))) {
                faults.push_back(std::move(fault));
            }
        }
        return faults;
    }
    const std::vector<std::string>& checkNotes() const override { return checkNotes_; }

  private:
    // Another program changed the file: the catalog and every open table's definition are
    // read again, in place, since callers hold the tables.
    void reread() {
        catalog_ = readCatalog(*context_);
        std::map<std::uint32_t, std::unique_ptr<TableImpl>> tables;
        for (auto& [page, table] : tables_) {
            // Matched by name, since the definition page may have changed: a table open from page
            // 50 and now listed at page 72 keeps its object and moves to key 72.
            const std::string name = lowerAscii(table->name());
            const auto entry =
                std::find_if(catalog_.begin(), catalog_.end(),
                             [&name](const CatalogEntry& e) { return lowerAscii(e.name) == name; });
            // The second test covers two open tables that match one entry: the first takes the
            // page, the other is given up.
            if (entry == catalog_.end() || tables.count(entry->definitionPage)) {
                table->lose("another program removed the table; open it again");
                lostTables_.push_back(std::move(table));
                continue;
            }
            try {
                table->reread(readTableDefinition(*pager_, layout_, *text_, entry->definitionPage),
                              entry->properties, entry->propertiesFault);
            } catch (const std::exception& e) {
                // The table stays in the map, so callers' references hold and a later reread()
                // tries it again.
                table->lose(std::string("its definition cannot be read again: ") + e.what());
            }
            tables.emplace(entry->definitionPage, std::move(table));
        }
        // The loop has moved every pointer out of tables_, leaving nulls, so the new map must
        // replace it before table() is used again.
        tables_ = std::move(tables);
        // What the guard read of the relationships and the tables' keys is stale too.
        if (relationships_) relationships_->forgetWhatWasRead();
    }

    void guardRelationships() {
        relationships_ = std::make_unique<RelationshipGuard>(
            layout_, [this] { return readRelationships(*context_); },
            [this](std::string_view name) -> TableImpl& {
                return static_cast<TableImpl&>(table(name));
            });
        // A plain pointer; relationships_ keeps ownership. Tables get this same context when they
        // are built.
        context_->crossTableRules = relationships_.get();
    }

    void verifyPassword(const PageImage& headerPage, const std::string& given) {
        // Jet 3 keeps the password as bytes in the code page, so it is decoded to UTF-16 to
        // compare with the given UTF-8 text. A wrong code page can therefore make a right password
        // fail.
        const std::string jet3Stored =
            layout_.format == Format::Jet3 ? jet3PasswordBytes(headerPage) : std::string();
        const std::u16string stored =
            layout_.format == Format::Jet3
                ? text_->decode(Bytes(reinterpret_cast<const std::uint8_t*>(jet3Stored.data()),
                                      jet3Stored.size()))
                : header_.password;
        if (stored.empty()) {
            // Every front end asks for a password; one typed for a file that has none is wrong.
            if (!given.empty()) {
                throw Error("the database has no password, so the password must be empty");
            }
            return;
        }
        if (given.empty()) throw Error("the database is protected by a password; none was given");
        if (fromUtf8(given) != stored) throw Error("wrong database password");
    }

    // Members are destroyed from the last to the first, so the tables go before the guard,
    // context, decoder, codec and pager they were built on. Keep this order.
    std::unique_ptr<Pager> pager_;
    std::string recovery_;
    Header header_;
    FormatLayout layout_ = kJet4Layout;
    std::unique_ptr<TextCodec> text_;
    std::unique_ptr<ValueDecoder> values_;
    std::unique_ptr<DatabaseContext> context_;
    std::unique_ptr<RelationshipGuard> relationships_;
    std::vector<CatalogEntry> catalog_;
    std::map<std::uint32_t, std::unique_ptr<TableImpl>> tables_;
    std::vector<std::string> checkNotes_;
    std::vector<std::unique_ptr<TableImpl>> lostTables_;  // still held by callers
};

}  // namespace

// The lock is declared after the file so that it is destroyed first, while the file it was made on
// is still open.
struct FileWriteLock::Held {
    std::unique_ptr<File> file;
    std::unique_ptr<WriteLock> lock;
};

// Goes to the system storage directly, as there are no options to name another. If locking fails,
// held_ is destroyed on the way out and the file with it.
FileWriteLock::FileWriteLock(const std::string& path) : held_(std::make_unique<Held>()) {
    try {
        held_->file = Storage::system().open(path, OpenMode::ReadWrite);
        held_->lock = std::make_unique<WriteLock>(*held_->file, [] {});
    } catch (const Error& e) {
        throw naming(path, e);
    }
}

// Defined here, where Held is complete, as unique_ptr needs to delete it.
FileWriteLock::~FileWriteLock() = default;

// An engine error keeps its text and gains the path; another standard exception has its text
// replaced by the general message.
std::unique_ptr<Database> Database::open(const std::string& path, const OpenOptions& options) {
    try {
        return std::make_unique<DatabaseImpl>(path, options);
    } catch (const Error& e) {
        throw naming(path, e);
    } catch (const std::exception&) {
        throw Error(path + ": the file's header or catalog " + std::string(kUnhandled));
    }
}

}  // namespace jet
