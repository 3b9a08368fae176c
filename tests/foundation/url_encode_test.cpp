#include "foundation/url_encode.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(UrlEncodeValue, EncodesByTheWindows1252Table) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"11.2345", "11.2345"},
        {"ÀÃÄÖÜßäèéêöúûü§²³µ", "%C0%C3%C4%D6%DC%DF%E4%E8%E9%EA%F6%FA%FB%FC%A7%B2%B3%B5"},
        {"Zürich-Süd_1", "Z%FCrich-S%FCd_1"},
        {"a/b&c d", "a%2Fb%26c+d"},
        {"\x01\x0e\x0f", "%01%0E%0F"},
        {"ok\xff", "ok%FF"},  // a stray byte cannot travel raw
        {"a\x7f", "a%7F"},
        {"ä ö ü", "%E4+%F6+%FC"},
        {"Größe & Maß/x", "Gr%F6%DFe+%26+Ma%DF%2Fx"},
        {"'|´°", "%B4%A6%92%BA"},  // the codes written differ from the characters' own
        {"a\tb\rc", "a%09b%0Dc"},
        {"€ ~", "€+~"},                           // characters outside the table stay as they are
        {"100% + #1\x1f", "100%25+%2B+%231%1F"},  // would otherwise corrupt the value
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncodeValue(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tavo
