// The state database's write-ahead log: however large one transaction made it, it shrinks back to its
// limit once a checkpoint has emptied it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/State.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

constexpr std::uintmax_t kMiB = 1 << 20;

TEST(StateJournal, LogShrinksBackToItsLimit)
{
    TempRoot root;
    auto& db = qvp::state::Db();
    {
        qvp::state::Stmt st(db.Handle(), "PRAGMA journal_size_limit");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Int(0), int64_t(4 * kMiB));
    }
    db.Exec("CREATE TABLE scratch(data BLOB)");
    std::string wal = root.Path() + "/state.db-wal";
    // One transaction of 16 MiB: the log holds all of it until it commits.
    {
        qvp::state::Transaction tx;
        std::string chunk(64 * 1024, 'x');
        qvp::state::Stmt st(db.Handle(), "INSERT INTO scratch(data) VALUES(?)");
        for (int i = 0; i < 256; ++i) {
            st.BindBlob(0, chunk.data(), chunk.size()).Run();
            st.Reset();
        }
        tx.Commit();
    }
    EXPECT_GT(std::filesystem::file_size(wal), 16 * kMiB);
    // The commit's automatic checkpoint copied the log into the database; the next writes start it over.
    db.Exec("DELETE FROM scratch");
    db.Exec("INSERT INTO scratch(data) VALUES(x'00')");
    EXPECT_LE(std::filesystem::file_size(wal), 4 * kMiB);
}

}  // namespace
}  // namespace qvtest
