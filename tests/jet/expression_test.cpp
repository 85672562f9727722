// The validation rules Access users write, evaluated as Access does: a Null result passes.
#include <gtest/gtest.h>

#include <map>

#include "expression/fields.h"
#include "jet/database.h"
#include "jet/expression.h"
#include "table/calculated_columns.h"
#include "table/record_rules.h"

namespace jet {
namespace {

using expression::Record;
using expression::Rule;
using expression::Scalar;

// One rule, the value of the column it belongs to, and whether that value is accepted. An operator
// with nothing on its left, as in ">0", compares this value.
struct RuleCase {
    const char16_t* rule;
    Scalar self;
    bool passes;
};

// Builds what a rule is evaluated against: the column's own value varies by case, the other fields
// are fixed. A field name outside the map makes at() throw std::out_of_range, so a mistyped name
// in a case cannot pass as Null.
Record record(const Scalar& self) {
    // Static, so the lambda below can use it without a capture and the returned record never
    // refers to a dead local.
    static const std::map<std::u16string, Scalar> kFields = {
        {u"name", Scalar::of(u"Zhang San")},
        {u"price", Scalar::of(12.5)},
        {u"code", Scalar::of(u"ZS")},
        {u"empty", Scalar::null()},
    };
    Record r;
    r.self = self;
    r.field = [](const std::u16string& name) {
        std::u16string lower = name;
        // The map's keys are lower case, so [Name] and [name] find the same entry. Only A to Z are
        // folded, which is enough for these keys.
        for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
        return kFields.at(lower);
    };
    return r;
}

TEST(ValidationRule, FormsPeopleWrite) {
    const Scalar text = Scalar::of(u"abc");
    const Scalar none = Scalar::null();
    // Some cases need working out. In "Zhang San" the S is character 7, so InStr finds 'san' there
    // but returns 0 when it starts at 8. Dates compare as day numbers: 36526 is 2000-01-01, and
    // 36525, the day before, fails. "Between [empty] And 5" with 7 is Null And False, hence False,
    // while an upper bound of 10 gives Null And True, which is Null and passes. The long row of
    // a's ends in c, so the pattern ending in b cannot match, and a matcher that retried every
    // split between its stars would take extremely long.
    const RuleCase cases[] = {
        // Comparisons with the column's own value left out, And/Or/Not/Xor.
        {u">0", Scalar::of(5), true},
        {u">0", Scalar::of(-1), false},
        {u">=0 And <100", Scalar::of(100), false},
        {u"<0 Or >10", Scalar::of(11), true},
        {u"Not 5", Scalar::of(5), false},
        {u"<>''", Scalar::of(u""), false},
        {u"<>\"\"", text, true},
        {u"True Xor False", none, true},
        {u"True Xor True", none, false},
        // A Null result passes; Null And False is False.
        {u">0", none, true},
        {u">0 And 1=2", none, false},
        {u"Is Not Null", none, false},
        {u"Is Null", none, true},
        // Like with * ? # [a-z] [!x], letter case ignored.
        {u"Like 'A*'", text, true},
        {u"Like \"a?c\"", text, true},
        {u"Like '###'", Scalar::of(u"123"), true},
        {u"Like '###'", Scalar::of(u"12a"), false},
        {u"Like '[a-c]bc'", text, true},
        {u"Like '[!a]bc'", text, false},
        {u"Not Like '*b*'", text, false},
        {u"Like 'a%'", text, false},  // % and _ are no wildcards in a rule
        {u"Like 'a_c'", text, false},
        {u"Like '*a*a*a*a*a*b'", Scalar::of(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"),
         false},
        {u"In ('x', 'ABC', 'y')", text, true},
        {u"Not In (1, 2)", Scalar::of(2), false},
        {u"Between 1 And 10", Scalar::of(10), true},
        {u"Not Between 1 And 10", Scalar::of(0), true},
        // Between is >= And <=: a known False side wins over an unknown (Null) one.
        {u"Between [empty] And 5", Scalar::of(7), false},
        {u"Between [empty] And 10", Scalar::of(7), true},
        // Fields, &, arithmetic, #dates#.
        {u"[price] * 2 = 25", none, true},
        // Mod and integer division round their operands first, half to even: 12.5 Mod 5 is 12
        // Mod 5.
        {u"[price] Mod 5 = 2 And 7 \\ 2 = 3 And 2 ^ 3 = 8", none, true},
        {u"[name] & '/' & [code] = 'zhang san/zs'", none, true},
        {u"Left([name], 1) = Left([code], 1)", none, true},
        {u"[empty] > 0", none, true},
        {u">= #2000-01-01# And < #1/1/2100#", Scalar::of(36526), true},
        {u">= #2000-01-01#", Scalar::of(36525), false},
        // The functions.
        {u"Len([name]) = 9 And Len(Trim('  a ')) = 1", none, true},
        {u"Right([name], 3) = 'San' And Mid([name], 3, 3) = 'ang'", none, true},
        {u"LTrim(' a') & RTrim('b ') = 'ab'", none, true},
        {u"UCase([code]) = 'ZS' And LCase([code]) = 'zs'", none, true},
        {u"InStr([name], 'san') = 7 And InStr(8, [name], 'san') = 0", none, true},
        {u"IsNull([empty]) And Not IsNull([name])", none, true},
        {u"IsNumeric('12.5') And Not IsNumeric('x')", none, true},
        {u"Nz([empty], 3) = 3", none, true},
        {u"<= Date() And < Now() + 1", Scalar::of(36526), true},
        {u"> Date()", Scalar::of(36526), false},
    };
    for (const RuleCase& c : cases) {
        // The rule is parsed afresh for each case. A mismatch is reported with the rule's text and
        // the loop goes on, but an exception from parsing or evaluation ends the whole test.
        EXPECT_EQ(Rule(c.rule).passes(record(c.self)), c.passes) << toUtf8(c.rule);
    }
}

TEST(ValidationRule, ATextThatIsNoNumberDoesNotMeetANumber) {
    // Text that reads as a number is compared as one: "12" becomes 12, which is above 5. As text
    // it would sort before "5" and fail.
    EXPECT_TRUE(Rule(u">5").passes(record(Scalar::of(u"12"))));
    // Text that cannot be converted raises an error instead of yielding False or Null, so it is
    // neither silently refused nor let through as a Null result would be.
    EXPECT_THROW(Rule(u">5").passes(record(Scalar::of(u"abc"))), Error);
    EXPECT_THROW(Rule(u"[code] = 1").passes(record(Scalar::null())), Error);
}

TEST(ValidationRule, FormsOutsideTheSubsetAreNotGuessed) {
    // These fail for different reasons, among them a function outside the subset, an operand left
    // out, an unclosed quote or bracket, a date with month 13 and a call without its argument.
    for (const char16_t* rule : {u"CLng(\"a1\")>2", u"DLookUp('x','t') > 0", u">0 And", u"'open",
                                 u"[a", u"= #13/45/2000#", u"Is 5", u"Len()", u"a ! b"}) {
        try {
            // The constructor alone must throw. No record is supplied, so a form that failed only
            // at evaluation would be reported as taken.
            Rule parsed(rule);
            ADD_FAILURE() << toUtf8(rule) << " was taken";
        } catch (const Error& e) {
            // The wording is checked too, so that an Error raised for another reason does not
            // count as a proper refusal.
            EXPECT_NE(std::string(e.what()).find("is not one this program can evaluate"),
                      std::string::npos)
                << e.what();
        }
    }
}

// A calculated column's expression is only searched for the columns it uses: any function may
// appear in it.
TEST(CalculatedExpression, NamesTheFieldsItUses) {
    struct Case {
        const char16_t* expression;
        std::vector<std::u16string> fields;
    };
    // Names come without brackets, in order of first appearance and once each: "[a]+[a]*2" gives
    // just a. A bare word such as price counts as a field, whereas True, function names and quoted
    // text do not.
    const Case kCases[] = {
        {u"[LastName] & \", \" & [FirstName]", {u"LastName", u"FirstName"}},
        {u"Len([LastFirst])", {u"LastFirst"}},
        {u"([Salary]*[MonthlySalary]/[DecimalTest])*34.12342134",
         {u"Salary", u"MonthlySalary", u"DecimalTest"}},
        {u"IIf([age]>60,\"old\",Format([joined],\"yyyy\"))", {u"age", u"joined"}},
        {u"[a]+[a]*2", {u"a"}},
        {u"True", {}},
        {u"[药品 名称] & price", {u"药品 名称", u"price"}},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(expression::fieldsNamedIn(c.expression), c.fields) << toUtf8(c.expression);
    }
    // An expression that cannot be read to its end must throw, since a partial list of fields
    // would hide a dependency.
    for (const char16_t* unread : {u"[a", u"[t]![a]", u"Len(", u"1 +"}) {
        try {
            expression::fieldsNamedIn(unread);
            ADD_FAILURE() << toUtf8(unread) << " was taken";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("is not one this program can read"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Required, Allow Zero Length and the rules of a column (only when it changes) and of the table,
// each refusal giving the reason.
TEST(RecordRules, RefuseWithTheReason) {
    std::vector<ColumnDefinition> columns(3);
    columns[0].column.name = "Name";
    columns[1].column.name = "Code";
    columns[2].column.name = "Price";
    TableProperties properties;
    properties.validationRule = u"Len([Code]) <= Len([Name])";
    properties.validationText = u"The code is longer than the name";
    // The first flag is Required and the second Allow Zero Length. Keys are in lower case although
    // the columns are named "Code" and "Price", so the rules must match names without regard to
    // case.
    properties.columns[u"code"] = {true, false, u"Like '[a-z]*'", u"Codes are letters", {}, {}};
    // With no validation text, the refusal has to quote the rule itself, as the case with price -1
    // expects.
    properties.columns[u"price"] = {false, true, u">= 0", u"", {}, {}};
    const RecordRules rules(properties, columns);
    struct Case {
        std::vector<Value> record;
        int changed;
        const char* refusal;  // empty when it passes
    };
    // The table's rule looks at the whole record whichever column changed: "zs" has 2 characters
    // and "Z" has 1, so the last case is refused. In the case before it only Name changes, so the
    // bad code and price are ignored, and the table's rule holds with 2 <= 9.
    const Case cases[] = {
        {{u"Zhang San", u"zs", 1.0}, 1, ""},
        {{u"Zhang San", Value{}, 1.0}, 1, "column Code: the column requires a value"},
        {{u"Zhang San", u"", 1.0}, 1, "column Code: the column takes no empty text"},
        {{u"Zhang San", u"1z", 1.0}, 1, "column Code: Codes are letters (validation rule"},
        {{u"Zhang San", u"zs", -1.0}, 2, "the value breaks the validation rule >= 0"},
        {{u"Zhang San", u"1z", -1.0}, 0, ""},  // only changed columns' own rules
        {{u"Z", u"zs", 1.0}, 1, "the record: The code is longer than the name"},
    };
    for (const Case& c : cases) {
        // The index serves both as the column number and as the position in the record, so the
        // change carries the value the record already shows.
        const ColumnChange change{c.changed, c.record[static_cast<std::size_t>(c.changed)]};
        try {
            rules.verify(c.record, std::span(&change, 1));
            // Reached only when verify did not throw, so a refusal that was expected but never
            // came fails here.
            EXPECT_STREQ(c.refusal, "");
        } catch (const Error& e) {
            // Needed beside the search below, because an empty string is found in any message and
            // an unexpected refusal would otherwise go unnoticed.
            EXPECT_NE(std::string(c.refusal), "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// A change is refused when a calculated value depends on it at any depth, naming that column;
// other changes pass.
TEST(CalculatedColumns, RefuseChangesTheirValuesDependOn) {
    TableDefinition table;
    table.columns.resize(4);
    const char* kNames[] = {"Twice", "Copy", "A", "Other"};
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        table.columns[i].column.name = kNames[i];
        // The number equals the index, which lets the cases name a column by its position.
        table.columns[i].column.number = static_cast<int>(i);
    }
    table.columns[0].calculated = true;
    table.columns[1].calculated = true;
    TableProperties properties;
    // Twice depends on Copy, and Copy on A, so a change to A reaches Twice only through two steps.
    // Other is used by neither.
    properties.columns[u"twice"].expression = u"[copy]*2";
    properties.columns[u"copy"].expression = u"Nz([a], 0)";
    const CalculatedColumns calculated(properties, table);
    // Changing A or Copy is reported against Twice, the first calculated column, even though Copy
    // uses A directly and is itself calculated.
    const struct {
        int changed;
        const char* refusal;  // empty when it passes
    } kCases[] = {
        {2, "column Twice is calculated by Access from [copy]*2, which depends on column A"},
        {1, "column Twice is calculated by Access from [copy]*2, which depends on column Copy"},
        {0, "column Twice is calculated by Access from [copy]*2, so it is not written here"},
        {3, ""},
    };
    for (const auto& c : kCases) {
        // The value stays empty because the refusals expected here turn on which column changes.
        const ColumnChange change{c.changed, Value{}};
        try {
            calculated.verify(std::span(&change, 1));
            EXPECT_STREQ(c.refusal, "");
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_NE(std::string(c.refusal), "") << e.what();
        }
    }
    // The existing object is left alone; a new one must throw while being built, first for an
    // expression that cannot be read, then for a field the table does not have.
    properties.columns[u"copy"].expression = u"[a] ! [b]";
    EXPECT_THROW(CalculatedColumns(properties, table), Error);
    properties.columns[u"copy"].expression = u"[nowhere]";
    EXPECT_THROW(CalculatedColumns(properties, table), Error);
}

}  // namespace
}  // namespace jet
