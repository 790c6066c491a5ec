// The state database's write-ahead log: however large one transaction made it, it shrinks back to its
// limit once a checkpoint has emptied it. Its statements, kept from one use to the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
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

// Statements of one text are kept for the next use: each use starts without the bindings of the one before, two
// at once are two statements, and one that outlives its database (a root change) leaves the next root's alone.
TEST(StateStatements, AKeptStatementStartsAfreshEachTime)
{
    using qvp::state::Stmt;
    auto one = std::make_unique<TempRoot>();
    {
        Stmt first(qvp::state::Db().Handle(), "SELECT ?");
        ASSERT_TRUE(first.Bind(0, int64_t(5)).Step());
        EXPECT_EQ(first.Int(0), 5);
    }
    {
        Stmt again(qvp::state::Db().Handle(), "SELECT ?");
        ASSERT_TRUE(again.Step());
        EXPECT_TRUE(again.IsNull(0));
        Stmt beside(qvp::state::Db().Handle(), "SELECT ?");
        ASSERT_TRUE(beside.Bind(0, int64_t(2)).Step());
        EXPECT_EQ(beside.Int(0), 2);
        EXPECT_TRUE(again.IsNull(0));
    }
    qvp::state::Db().Exec("CREATE TABLE kept(x INTEGER); INSERT INTO kept VALUES(1)");
    auto old = std::make_unique<Stmt>(qvp::state::Db().Handle(), "SELECT x FROM kept");
    ASSERT_TRUE(old->Step());
    one.reset();
    TempRoot two;
    old.reset();
    qvp::state::Db().Exec("CREATE TABLE kept(x INTEGER); INSERT INTO kept VALUES(7)");
    Stmt now(qvp::state::Db().Handle(), "SELECT x FROM kept");
    ASSERT_TRUE(now.Step());
    EXPECT_EQ(now.Int(0), 7);
}

}  // namespace
}  // namespace qvtest
