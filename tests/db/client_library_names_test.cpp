// A library that lacks several of the binding's names: each missing name is reported, in the
// order of the binding table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "tests/support/scripted_prompts.h"

namespace tavo {
namespace {

// A library that lacks all of the binding's names must answer Incomplete and raise exactly one
// prompt per missing name. The prompts must come in the table's order, and no entry point may be
// bound.
TEST(ClientLibraryNames, EveryMissingNameIsReportedInTableOrder) {
    // The binding table's order, as the notices come.
    const std::vector<std::string> table = {"mysql_num_rows",
                                            "mysql_num_fields",
                                            "mysql_eof",
                                            "mysql_fetch_field_direct",
                                            "mysql_fetch_fields",
                                            "mysql_row_tell",
                                            "mysql_field_tell",
                                            "mysql_field_count",
                                            "mysql_affected_rows",
                                            "mysql_insert_id",
                                            "mysql_errno",
                                            "mysql_error",
                                            "mysql_info",
                                            "mysql_thread_id",
                                            "mysql_character_set_name",
                                            "mysql_init",
                                            "mysql_change_user",
                                            "mysql_real_connect",
                                            "mysql_close",
                                            "mysql_query",
                                            "mysql_send_query",
                                            "mysql_read_query_result",
                                            "mysql_real_query",
                                            "mysql_shutdown",
                                            "mysql_dump_debug_info",
                                            "mysql_refresh",
                                            "mysql_kill",
                                            "mysql_ping",
                                            "mysql_stat",
                                            "mysql_get_server_info",
                                            "mysql_get_client_info",
                                            "mysql_get_host_info",
                                            "mysql_get_proto_info",
                                            "mysql_list_dbs",
                                            "mysql_list_tables",
                                            "mysql_list_fields",
                                            "mysql_list_processes",
                                            "mysql_store_result",
                                            "mysql_use_result",
                                            "mysql_options",
                                            "mysql_free_result",
                                            "mysql_data_seek",
                                            "mysql_row_seek",
                                            "mysql_field_seek",
                                            "mysql_fetch_row",
                                            "mysql_fetch_lengths",
                                            "mysql_fetch_field",
                                            "mysql_escape_string",
                                            "mysql_real_escape_string",
                                            "mysql_debug",
                                            "myodbc_remove_escape",
                                            "mysql_thread_safe",
                                            "mysql_thread_init",
                                            "mysql_thread_end"};
    // The scripted prompts stand in for the user, so each notice that LoadClientLibrary raises is
    // matched against the script instead of being shown.
    test::ScriptedPrompts prompts;
    // One expectation is queued per name, in table order and answered with 0, so a name reported
    // out of order or left out does not match the script.
    for (const std::string& name : table) prompts.Expect(name, 0);
    // A real library of the system that has none of them.
    EXPECT_EQ(LoadClientLibrary(FOREIGN_LIBRARY), ClientLibraryStateCode::Incomplete);
    // Every scripted expectation was used, so no name from the table went unreported.
    EXPECT_EQ(prompts.Pending(), 0u);
    // The number of prompts asked equals the table's size, 54, so no name was reported twice and
    // no other prompt came in between. ASSERT stops the test here if the counts differ.
    ASSERT_EQ(prompts.Asked().size(), table.size());
    // Even though loading carried on past the missing names, mysql_init has stayed unbound, so a
    // caller cannot use it by mistake.
    EXPECT_EQ(ClientLibraryEntries().mysql_init, nullptr);
    // The library is unloaded so that later tests start with no client library loaded.
    UnloadClientLibrary();
}

}  // namespace
}  // namespace tavo
