// Printer data that a state from before folded names holds is taken over when the state is opened.
#include <gtest/gtest.h>

#include "core/State.h"
#include "support/SpoolerFixture.h"

namespace qvtest {
namespace {

class PrinterDataStateTest : public SpoolerTest {};

TEST_F(PrinterDataStateTest, UnfoldedDataIsTakenOverOnce)
{
    // The table as an earlier state kept it: names compared with SQLite's ASCII-only NOCASE, so "ÄRGER" and
    // "ärger" are two rows there; folded they name one value, and the first row written wins.
    qvp::state::Db().Exec(R"(
CREATE TABLE spl_printer_data(
  printer TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(printer, key, name));
INSERT INTO spl_printer_data VALUES('Test Printer', 'PrinterDriverData', 'ÄRGER', 4, x'07000000');
INSERT INTO spl_printer_data VALUES('Test Printer', 'PrinterDriverData', 'ärger', 4, x'08000000');
INSERT INTO spl_printer_data VALUES('Test Printer', 'Ключ', 'Name', 1, x'7800');
)");
    qvp::SetRoot(root_.Path());  // opened afresh, as by the next process
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DWORD value = 0, needed = 0, type = 0;
    EXPECT_EQ(GetPrinterDataExW(h, u"printerdriverdata", u"Ärger", &type, reinterpret_cast<BYTE*>(&value), 4,
                                &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    WCHAR text[4] = {};
    EXPECT_EQ(GetPrinterDataExW(h, u"КЛЮЧ", u"NAME", &type, reinterpret_cast<BYTE*>(text), sizeof text, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(text), u"x");
    ClosePrinter(h);
    qvp::state::Stmt old(qvp::state::Db().Handle(),
                         "SELECT count(*) FROM sqlite_master WHERE name = 'spl_printer_data'");
    ASSERT_TRUE(old.Step());
    EXPECT_EQ(old.Int(0), 0);
}

}  // namespace
}  // namespace qvtest
