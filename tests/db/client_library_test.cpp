/*
 * Checks the loading of the MySQL client library into a table of entry points. The tests cover the
 * fixed list of entry names and a load of the carried library that resolves every entry without a
 * question. They also cover a load of the system library that asks one question naming the entry
 * it lacks, and a load from a file that does not exist. Each test starts from reset foundation
 * state and unloads the library at the end, so no load carries over into the next test.
 */
#include "db/client_library.h"

#include <cstring>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class ClientLibrary : public testing::Test {
  protected:
    void SetUp() override { test::ResetFoundationState(); }
    void TearDown() override { UnloadClientLibrary(); }
};

TEST_F(ClientLibrary, TheTableHasItsFiftyFourNamesInOrder) {
    std::size_t count = 0;
    const char* const* names = ClientLibraryEntryNames(&count);
    // The count comes back through the out-parameter; asserting it first keeps the index reads
    // below inside the table.
    ASSERT_EQ(count, 54u);
    EXPECT_STREQ(names[0], "mysql_num_rows");
    EXPECT_STREQ(names[15], "mysql_init");
    EXPECT_STREQ(names[16], "mysql_change_user");
    EXPECT_STREQ(names[17], "mysql_real_connect");
    EXPECT_STREQ(names[50], "myodbc_remove_escape");
    EXPECT_STREQ(names[53], "mysql_thread_end");
}

TEST_F(ClientLibrary, ACompleteLibraryIsReadyWithoutANotice) {
    test::ScriptedPrompts prompts;  // any question would fail the test
    EXPECT_EQ(LoadClientLibrary(CARRIED_CLIENT_LIBRARY), ClientLibraryStateCode::Ready);
    const TClientLibraryEntries& e = ClientLibraryEntries();
    ASSERT_NE(e.mysql_get_client_info, nullptr);
    EXPECT_GT(std::strlen(e.mysql_get_client_info()), 0u);
    char name[] = "a\\_b";
    e.myodbc_remove_escape(nullptr, name);
    // The entry edits the buffer in place and drops the backslash before the underscore, so the
    // four characters a\_b become a_b.
    EXPECT_STREQ(name, "a_b");
}

TEST_F(ClientLibrary, TheSystemLibraryLacksOneNameAndSaysWhich) {
    test::ScriptedPrompts prompts;
    // The single expected question names the missing entry; answering 0 lets the load go on to the
    // state Incomplete instead of failing.
    prompts.Expect("myodbc_remove_escape", 0);
    EXPECT_EQ(LoadClientLibrary(SYSTEM_CLIENT_LIBRARY), ClientLibraryStateCode::Incomplete);
    EXPECT_EQ(prompts.Pending(), 0u);
    const TClientLibraryEntries& e = ClientLibraryEntries();
    // The missing entry stays null while its neighbours in the table, the connect entry and the
    // last one, are still resolved.
    EXPECT_EQ(e.myodbc_remove_escape, nullptr);
    EXPECT_NE(e.mysql_real_connect, nullptr);
    EXPECT_NE(e.mysql_thread_end, nullptr);
    EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::Incomplete);
}

TEST_F(ClientLibrary, AMissingFileIsNotFoundAndLoadingAgainForgetsTheFirst) {
    const test::TempRoot root;
    test::ScriptedPrompts prompts;
    ASSERT_EQ(LoadClientLibrary(CARRIED_CLIENT_LIBRARY), ClientLibraryStateCode::Ready);
    // A failed load replaces the earlier Ready load and clears the table, so mysql_init reads null
    // afterwards.
    EXPECT_EQ(LoadClientLibrary(root.At("libmysql.so")), ClientLibraryStateCode::NotFound);
    EXPECT_EQ(ClientLibraryEntries().mysql_init, nullptr);
    UnloadClientLibrary();
    EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::NotLoaded);
}

}  // namespace
}  // namespace tavo
