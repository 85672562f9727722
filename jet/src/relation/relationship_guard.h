#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"
#include "relation/relationships.h"
#include "table/cross_table_rules.h"

namespace jet {

class TableImpl;
struct FormatLayout;

// Keeps the relationships whose referential integrity Access enforces: a changed referring value
// must name a row of the referenced table, and a referenced row that rows refer to keeps its key
// and stays. Cascades (updates, deletes, setting to NULL) are not performed, so a change that
// would need one is refused like the others, naming the relationship. Values compare as the
// referenced table's index compares them (text without regard to letter case).
class RelationshipGuard final : public CrossTableRules {
  public:
    using Load = std::function<std::vector<Relationship>()>;
    // A user table by name; Error when the file has none of that name.
    using Lookup = std::function<TableImpl&(std::string_view)>;

    RelationshipGuard(const FormatLayout& layout, Load load, Lookup lookup);

    // Whether changing these columns of `table`, or deleting a row of it, may break an enforced
    // relationship.
    bool concerns(const TableImpl& table, std::span<const ColumnChange> changes) override;
    bool concernsDeletes(const TableImpl& table) override;
    // Error naming the relationship when the change would break it.
    void verifyUpdate(const TableImpl& table, const std::vector<Value>& before,
                      const std::vector<Value>& after) override;
    void verifyDelete(const TableImpl& table, const std::vector<Value>& before) override;
    // After another program changed the file: the relationships and keys are read again.
    void forgetWhatWasRead();

  private:
    // One enforced relationship seen from one of its tables.
    struct Binding {
        const Relationship* relationship = nullptr;
        const TableImpl* table = nullptr;  // the table it is seen from
        bool referring = false;            // that table holds the referring columns
        std::vector<std::size_t> own;      // their positions in the table
        TableImpl* other = nullptr;        // the table at the other end
        std::vector<std::size_t> others;   // its columns' positions
        const TableImpl* referenced = nullptr;
        std::vector<std::size_t> referencedColumns;  // positions in the referenced table
        std::string unusable;                        // why it cannot be checked, if so
    };
    struct KeySet {
        std::uint64_t changes = 0;  // the scanned table's change count + 1 when read; 0 unread
        std::set<std::vector<std::uint8_t>> keys;
    };

    const std::vector<Binding>& bindingsOf(const TableImpl& table);
    Binding bind(const Relationship& relationship, const TableImpl& table, bool referring);
    std::optional<std::vector<std::uint8_t>> keyOf(const Binding& binding,
                                                   const std::vector<Value>& row,
                                                   const std::vector<std::size_t>& positions);
    const std::set<std::vector<std::uint8_t>>& keysOfOther(const Binding& binding);
    void requireReferenced(const Binding& binding, const std::vector<Value>& after);
    // `cascade`: what Access would do to the referring rows instead of refusing, if anything.
    void requireUnreferenced(const Binding& binding, const std::vector<Value>& before,
                             const char* change, const char* cascade);
    std::string describe(const TableImpl& table, const std::vector<std::size_t>& positions,
                         const std::vector<Value>& row) const;

    const FormatLayout& layout_;
    Load load_;
    Lookup lookup_;
    std::optional<std::vector<Relationship>> relationships_;
    std::map<const TableImpl*, std::vector<Binding>> bindings_;
    std::map<std::pair<const Relationship*, bool>, KeySet> keySets_;  // by the side scanned
};

}  // namespace jet
