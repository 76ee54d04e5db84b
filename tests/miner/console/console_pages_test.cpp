/*
 * Checks the text, JSON and HTML the console renders, by calling its functions directly with no
 * server running. Accounts go through BuildAddressList, which orders them and works out their
 * share of the worth, and then through RenderAddressRow or RenderAddressList. Request parameters
 * reach the list as an AddressListQuery, which ReadAddressListQuery makes from form values.
 * PreparedPool supplies the settings for the settings and home page tests, and the accounts for
 * the latter. The paging test reuses RenderAddressRow for its expected text, so the exact row
 * layout is pinned separately.
 */
#include "miner/console/console_pages.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "miner/console/prepared_pool.hpp"
#include "support/keys.hpp"

namespace tevrin::miner::console {
namespace {

using service::server::FormValues;

// Expected rows call this again with the same number, so one number has to give one address
// throughout.
core::fields::Bytes21 Address(int i) { return tevrin::testing::TestAddress(i); }

// Coins are fixed at ten for each found block, so Totals(3) must show 30 coins and Totals(9) must
// show 9/90 on the home page.
minerpool::AccountStoreData Totals(uint32_t blocks, uint64_t complete = 0, uint64_t deserved = 0,
                                   uint64_t unconfirmed = 0) {
    minerpool::AccountStoreData data;
    data.findBlocks = blocks;
    data.findCoins = blocks * 10;
    data.completeRewards = complete;
    data.deservedRewards = deserved;
    data.unconfirmedRewards = unconfirmed;
    return data;
}

TEST(ConsoleText, RewardText) {
    // The cases sit on both sides of the first comma, 999 and 1,000. The largest 64-bit value has
    // 20 digits and would come out negative if it passed through a signed integer.
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "ㄜ0:240"},
        {999, "ㄜ999:240"},
        {1000, "ㄜ1,000:240"},
        {100000, "ㄜ100,000:240"},
        {1234567, "ㄜ1,234,567:240"},
        {std::numeric_limits<uint64_t>::max(), "ㄜ18,446,744,073,709,551,615:240"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(RewardText(amount), text) << amount;
}

TEST(ConsoleJson, Settings) {
    PreparedPool pool;
    const std::string account = pool.Config().RewardAccount.AddressReadable;
    // The two counts differ, so swapping the address and client arguments would show. The fee is
    // stored as the fraction 0.2 and printed as a percentage with two decimals.
    EXPECT_EQ(RenderConsoleJson(pool.Config(), 3, 17),
              "{\"fee_ratio\":\"20.00%\",\"server_port\":3339,\"total_addresses\":3,\"total_clients\":17,"
              "\"miner_account\":\"" +
                  account + "\"}");
    pool.SetFee(0.0525);
    // The first 22 characters run up to the quote that opens the next key, so the whole fee member
    // is compared: 0.0525 gives 5.25%, with no padding zero.
    EXPECT_EQ(RenderConsoleJson(pool.Config(), 0, 0).substr(0, 22), "{\"fee_ratio\":\"5.25%\",\"");
}

TEST(ConsoleJson, ListIsSortedByFoundBlocksWithRatios) {
    // The worths add up to 1000, so 300 becomes 0.3 and 600 becomes 0.6. Addresses 1 and 3 tie at
    // one found block and are expected in the order they were given.
    std::vector<ConsoleAccount> accounts = {
        {Address(1), 1, 100, Totals(1)},
        {Address(2), 2, 300, Totals(5)},
        {Address(3), 0, 0, Totals(1)},
        {Address(4), 3, 600, Totals(2)},
    };
    const std::vector<AccountWithPowerRatio> list = BuildAddressList(accounts);
    ASSERT_EQ(list.size(), 4u);
    const std::vector<std::pair<core::fields::Bytes21, double>> expected = {
        {Address(2), 0.3}, {Address(4), 0.6}, {Address(1), 0.1}, {Address(3), 0.0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].Account.address, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(list[i].PowerRatio, expected[i].second) << i;
    }

    // Worths far beyond 64 bits still divide.
    accounts = {{Address(1), 1, mpz_class("1" + std::string(70, '0')), Totals(0)},
                {Address(2), 1, mpz_class("3" + std::string(70, '0')), Totals(0)}};
    // The shares are 1 and 3 parts of 4, so the second is 0.75. Index 1 is the second account
    // because both have 0 found blocks and a tie keeps the given order.
    EXPECT_DOUBLE_EQ(BuildAddressList(accounts)[1].PowerRatio, 0.75);

    // All worths 0: every ratio 0.
    accounts = {{Address(1), 1, 0, Totals(0)}, {Address(2), 1, 0, Totals(0)}};
    // The sum of the worths is the divisor, so a sum of 0 needs its own answer. The ratio must
    // still print as a plain number with six decimals to keep the JSON valid.
    for (const auto& row : BuildAddressList(accounts)) {
        EXPECT_EQ(row.PowerRatio, 0.0);
        EXPECT_NE(RenderAddressRow(row).find("\"realtime_power_ratio\":0.000000,"), std::string::npos);
    }
}

TEST(ConsoleJson, RowMembersInOrderWithTabs) {
    // The row is built by hand, without BuildAddressList, so its ratio need not match any list.
    // One third shows the rounding to six decimals.
    AccountWithPowerRatio row{
        {Address(5), 2, mpz_class("123456789012345678901234567890"), Totals(3, 1234567, 1000, 2500)},
        1.0 / 3};
    const std::string address = Address(5).ToReadable();
    // The worth is a bare JSON number with all its 30 digits, while the rewards are quoted text.
    // The last member is a sum made while rendering: 1000 deserved and 2500 unconfirmed give
    // 3,500.
    EXPECT_EQ(RenderAddressRow(row),
              "{\t\t\"address\":\"" + address +
                  "\",\t\t\"clients\":2,\t\t\"realtime_power\":123456789012345678901234567890,"
                  "\t\t\"realtime_power_ratio\":0.333333,\t\t\"find_blocks\":3,\t\t\"find_coins\":30,"
                  "\t\t\"complete_rewards\":\"ㄜ1,234,567:240\",\t\t\"deserved_rewards\":\"ㄜ1,000:240\","
                  "\t\t\"unconfirmed_rewards\":\"ㄜ2,500:240\","
                  "\t\t\"deserved_and_unconfirmed_rewards\":\"ㄜ3,500:240\"\t}");
}

TEST(ConsoleJson, QueryParameters) {
    struct Case {
        std::string query;
        std::string body;  // a form body, read before the query
        int64_t limit, page;
        bool has_address;
        std::string address;
    };
    // A limit above 100 is cut to 100, but 0 and -4 pass through unchanged and are left to
    // RenderAddressList. A page below 1 becomes 1. Text that is no number falls back to limit 20
    // and page 1. Naming an address forces limit 1 and page 1, even beside limit=50&page=3, and
    // the parameter counts as given when it has no value.
    const std::vector<Case> cases = {
        {"", "", 20, 1, false, ""},
        {"limit=500", "", 100, 1, false, ""},
        {"limit=100", "", 100, 1, false, ""},
        {"limit=abc&page=x", "", 20, 1, false, ""},
        {"limit=10&page=2", "", 10, 2, false, ""},
        {"limit=0", "", 0, 1, false, ""},
        {"limit=-4&page=-2", "", -4, 1, false, ""},
        {"page=0", "", 20, 1, false, ""},
        {"limit=1&limit=5", "", 15, 1, false, ""},  // several values joined
        {"limit=2", "limit=3", 32, 1, false, ""},   // the body's values come first
        {"address=", "", 1, 1, true, ""},
        {"address&limit=50&page=3", "", 1, 1, true, ""},
        {"address=1ab&address=c", "", 1, 1, true, "1abc"},
        {"limit=99999999999999999999", "", 20, 1, false, ""},  // not a 64-bit integer
    };
    for (const Case& c : cases) {
        FormValues form;
        // The order of these two calls decides the joined value: body limit=3 and then query
        // limit=2 read as 32, and the other way round they would read as 23.
        form.AddEncoded(c.body);
        form.AddEncoded(c.query);
        const AddressListQuery query = ReadAddressListQuery(form);
        EXPECT_EQ(query.limit, c.limit) << c.query;
        EXPECT_EQ(query.page, c.page) << c.query;
        EXPECT_EQ(query.hasAddress, c.has_address) << c.query;
        EXPECT_EQ(query.address, c.address) << c.query;
    }
}

// The addresses of the rows of a list reply, in order.
std::vector<std::string> RowAddresses(const std::string& json) {
    std::vector<std::string> out;
    const std::string mark = "\"address\":\"";
    // Stepping past the mark before reading on keeps the search from finding the same row again,
    // so the loop ends after the last one.
    for (size_t at = json.find(mark); at != std::string::npos; at = json.find(mark, at)) {
        at += mark.size();
        out.push_back(json.substr(at, json.find('"', at) - at));
    }
    return out;
}

TEST(ConsoleJson, Paging) {
    std::vector<ConsoleAccount> accounts;
    for (int i = 0; i < 125; ++i) {
        // Found blocks fall from 1000 to 876 without a tie, so a row's position in the list equals
        // its address number and names() can state the expected rows.
        accounts.push_back({Address(i), 1, 1, Totals(static_cast<uint32_t>(1000 - i))});  // already sorted
    }
    const std::vector<AccountWithPowerRatio> list = BuildAddressList(accounts);
    // The range is half open: names(10, 20) is the ten rows of page 2 at limit 10.
    auto names = [&](int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i) out.push_back(Address(i).ToReadable());
        return out;
    };
    struct Case {
        AddressListQuery query;
        std::vector<std::string> rows;
    };
    const int64_t big = std::numeric_limits<int64_t>::max();
    // With 125 rows and limit 100, page 2 holds the last 25 and page 3 is empty. Multiplying the
    // largest page number by 100 would overflow 64 bits, and that page must come out empty too. An
    // address that is not in the list gives no rows instead of an error.
    const std::vector<Case> cases = {
        {{20, 1, false, ""}, names(0, 20)},
        {{100, 1, false, ""}, names(0, 100)},
        {{10, 2, false, ""}, names(10, 20)},
        {{100, 2, false, ""}, names(100, 125)},
        {{100, 3, false, ""}, {}},
        {{0, 1, false, ""}, {}},
        {{-1, 1, false, ""}, {}},
        {{100, big, false, ""}, {}},
        {{1, 1, true, ""}, names(0, 1)},
        {{1, 1, true, Address(77).ToReadable()}, names(77, 78)},
        {{1, 1, true, Address(999).ToReadable()}, {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string json = RenderAddressList(list, cases[i].query);
        EXPECT_EQ(RowAddresses(json), cases[i].rows) << i;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(json.rfind("{\"datalist\":[", 0), 0u) << i;
    }
    EXPECT_EQ(RenderAddressList(list, {0, 1, false, ""}), "{\"datalist\":[]}");
    EXPECT_EQ(RenderAddressList({}, {}), "{\"datalist\":[]}");
    const std::string two = RenderAddressList(list, {2, 1, false, ""});
    EXPECT_EQ(two, "{\"datalist\":[" + RenderAddressRow(list[0]) + "," + RenderAddressRow(list[1]) + "]}");
}

TEST(ConsoleHome, PageInMapOrder) {
    PreparedPool pool;
    pool.AddAccount(Address(1), 2, 500, Totals(1, 1234567, 20, 3000));
    pool.AddAccount(Address(2), 1, 0, Totals(9));
    // The client total printed is the argument 3. The pool's own connection count is still 0 here
    // and does not reach the page.
    const std::string page = RenderHomePage(pool.Config(), 3, pool.CurrentAccounts());
    EXPECT_NE(page.find("<title>tevrin miner pool home</title>"), std::string::npos);
    EXPECT_NE(page.find("border-collapse: collapse"), std::string::npos);
    EXPECT_NE(page.find("padding: 0 5px"), std::string::npos);
    // The page puts a space before the percent sign, which the JSON fee ratio does not have.
    EXPECT_NE(
        page.find("<p>FeeRatio: 20.00 %, Addr: " + pool.Config().RewardAccount.AddressReadable + "</p>"),
        std::string::npos);
    EXPECT_NE(page.find("<p>Port: 3339</p>"), std::string::npos);
    EXPECT_NE(page.find("<p>TotalClients: 3</p>"), std::string::npos);
    EXPECT_NE(page.find("<table border=\"1\">\n<tr><th>#</th><th>Address</th><th>Clients</th>"
                        "<th>PeriodPowWorth</th><th>FindBlocks/Coins</th><th>CompleteRewards</th>"
                        "<th>DeservedRewards</th><th>UnconfirmedRewards</th></tr>"),
              std::string::npos);
    const std::string first = "<tr><td>1</td><td>" + Address(1).ToReadable() +
                              "</td><td>2</td><td>500</td><td>1/10</td><td>ㄜ1,234,567:240</td>"
                              "<td>ㄜ20:240</td><td>ㄜ3,000:240</td></tr>";
    const std::string second = "<tr><td>2</td><td>" + Address(2).ToReadable() +
                               "</td><td>1</td><td>0</td><td>9/90</td><td>ㄜ0:240</td><td>ㄜ0:240</td>"
                               "<td>ㄜ0:240</td></tr>";
    const size_t at_first = page.find(first);
    ASSERT_NE(at_first, std::string::npos) << page;
    EXPECT_GT(page.find(second), at_first);  // map order, not found-block order

    // The header row uses th cells, so a page without any td cell has no account rows.
    const std::string empty = RenderHomePage(pool.Config(), 0, {});
    EXPECT_EQ(empty.find("<td>"), std::string::npos);
}

}  // namespace
}  // namespace tevrin::miner::console
