// The two triggers that keep a table's Yes/No columns at -1 or 0 whatever a
// statement, a bound value or a recordset writes into them, as the Jet
// engine's did: "bool:TABLE:1" after an insert, "bool:TABLE:2" after an
// update of those columns. They are written in one form only, so that a
// project checked before it is processed can tell the program's own
// triggers (whatever Yes/No columns a later version added) from any other
// code a file carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sqlbridge {

// A name in double quotes, each quote in it doubled.
std::string QuotedName(std::string_view name);

// "bool:TABLE:K".
std::string BooleanTriggerName(std::string_view table, int k);

// The CREATE TRIGGER statement of trigger k (1 insert, 2 update) over the
// Yes/No columns of table; "" without columns.
std::string BooleanTriggerSql(std::string_view table, const std::vector<std::string>& columns, int k);

// True when a trigger named name has exactly the text BooleanTriggerSql
// writes for its table and some columns: all it can do is set those
// columns of the written row to -1 or 0. columns, when given, receives them.
bool IsBooleanTrigger(std::string_view name, std::string_view sql, std::vector<std::string>* columns = nullptr);

}  // namespace sqlbridge
