// The queries of "/query" over a fake node with known records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stores/channel.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/total_supply.hpp"
#include "service/rpc/rpc_fixture.hpp"
#include "support/hex.hpp"

namespace tevrin::service::rpc {
namespace {

using core::stores::TotalSupply;

// Writes a small set of known records before each test and checks what "/query" answers about
// them. SetUp puts balances, one diamond owner and a channel into the state, and mined diamonds
// and three blocks into the store; the running service reads both through its backend. Each role
// has its own test account (4 mines, 5 owns, 6 and 7 share the channel, 8 takes the coinbase), so
// a reply that mixes up two roles shows. Comparisons on the body text fix key order and number
// form, while those on parsed JSON ignore key order.
constexpr char kChannelId[] = "00112233445566778899aabbccddeeff";

// A mined diamond in which just the name and number vary. The three 32-byte fields repeat
// different bytes (ab, cd, ee), so a reply that swaps two of them cannot pass.
core::stores::DiamondSmelt Smelt(const char* name, uint32_t number) {
    core::stores::DiamondSmelt d;
    d.Diamond = core::fields::Bytes6(core::sys::AsBytes(name));
    d.Number = number;
    // Above the tip of 10 on purpose of no check: the reply gives the recorded height as it
    // stands.
    d.ContainBlockHeight = 25;
    d.ContainBlockHash = core::fields::Bytes32(testing::Hex(testing::Repeat("ab", 32)));
    d.PrevContainBlockHash = core::fields::Bytes32(testing::Hex(testing::Repeat("cd", 32)));
    d.MinerAddress = testing::TestAddress(4);
    d.ApproxFeeOffer = core::fields::NewAmountByUnit248(3);
    d.Nonce = core::fields::Bytes8(testing::Hex("0102030405060708"));
    d.CustomMessage = core::fields::Bytes32(testing::Hex(testing::Repeat("ee", 32)));
    return d;
}

class RpcQueryTest : public RpcTest {
  protected:
    // The base call comes first, as it sets the tip and starts the service. Writing records
    // afterwards is fine because no request has been sent yet.
    void SetUp() override {
        RpcTest::SetUp();
        core::stores::Balance rich = core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(12));
        rich.Diamond = 2;
        rich.Satoshi = 700;
        ASSERT_FALSE(chain.root->BalanceSet(rich_.Address, rich));

        ASSERT_FALSE(chain.store->SaveDiamond(Smelt("WTYUIA", 5)));
        ASSERT_FALSE(chain.store->SaveDiamond(Smelt("HXVMEK", 6)));
        // Just WTYUIA gets an owner in the state, and a different account from its miner. HXVMEK
        // stays mined but unowned, which is the case where "diamond" falls back to the miner and
        // "vdns" finds nothing.
        ASSERT_FALSE(chain.root->DiamondSet(core::fields::Bytes6(core::sys::AsBytes("WTYUIA")),
                                            core::stores::NewDiamond(testing::TestAddress(5))));

        core::stores::Channel c = core::stores::CreateEmptyChannel();
        c.LeftAddress = testing::TestAddress(6);
        c.RightAddress = testing::TestAddress(7);
        c.LeftAmount = core::fields::NewAmountByUnit248(4);
        c.RightAmount = core::fields::NewAmountByUnit248(6);
        c.ReuseVersion = 2;
        c.ArbitrationLockBlock = 300;
        // Appears in the reply as "status":1.
        c.Status = core::stores::ChannelStatusChallenging;
        ASSERT_FALSE(chain.root->ChannelCreate(core::fields::Bytes16(testing::Hex(kChannelId)), c));

        // Heights 1 to 3; the coinbase of 3 carries its extension, as every block the engine builds does.
        for (uint64_t h = 1; h <= 3; ++h) {
            auto cb = testing::MakeCoinbase(testing::TestAddress(8));
            if (h == 3) cb->ExtendDataVersion = 1;
            // The block of height h is blocks_[h - 1]. Storing blocks does not move the tip, so
            // "last_block" still answers 10.
            blocks_.push_back(testing::MakeBlock(h, {cb}));
            ASSERT_FALSE(chain.store->SaveBlockUniteTransactions(*blocks_.back()));
        }
    }

    const core::account::Account rich_ = testing::TestAccount(1);
    // Never given a balance; the balance query answers zeros for it, not an error.
    const core::account::Account empty_ = testing::TestAccount(2);
    std::vector<core::interfaces::BlockPtr> blocks_;
};

// Gives each figure a value that shows one rule of the conversion, and leaves the others unset so
// that they must come out as a plain 0.
TEST_F(RpcQueryTest, TotalSupplyIsTheNumberForm) {
    TotalSupply supply;
    supply.Set(TotalSupply::kBlockReward, 3);
    // Circulation is the reward less the burned fee here: 3 - 0.25 = 2.75. The two minted diamonds
    // do not enter into it.
    supply.Set(TotalSupply::kBurnedFee, 0.25);
    supply.Set(TotalSupply::kMintedDiamond, 2);
    // Too small for the decimals the reply keeps, so it comes out as 0 and not in exponent form.
    supply.Set(TotalSupply::kLocatedInChannel, 1e-9);
    // The pledge is held in hundredths: 250 is answered as 2.5.
    supply.Set(TotalSupply::kSyslendBitcoinInPledge, 250);
    ASSERT_FALSE(chain.root->UpdateSetTotalSupply(supply));
    EXPECT_EQ(
        Get("/query?action=total_supply").body,
        R"({"block_reward":3,"btcmove_subsidy":0,"burned_fee":0.25,"channel_interest":0,)"
        R"("channel_of_opening":0,"current_circulation":2.75,"located_in_channel":0,"minted_diamond":2,)"
        R"("ret":0,"syslend_bitcoin_burning_interest":0,"syslend_bitcoin_in_pledge":2.5,)"
        R"("syslend_bitcoin_loan_tvr_count":0,"syslend_bitcoin_repay_tvr_count":0,)"
        R"("syslend_diamond_in_pledge":0,"syslend_diamond_loan_tvr_count":0,)"
        R"("syslend_diamond_repay_tvr_count":0,"transferred_bitcoin":0,"usrlend_burning_interest":0,)"
        R"("usrlend_loan_tvr_count":0,"usrlend_mortgage_bitcoin_count":0,)"
        R"("usrlend_mortgage_diamond_count":0})");
}

TEST_F(RpcQueryTest, Balances) {
    const std::string a = rich_.AddressReadable;
    const std::string b = empty_.AddressReadable;
    std::string two_hundred = a;
    // Starts from one address and appends 199 more. Repeats are counted and answered one by one,
    // so the same address serves for the limit.
    for (int i = 1; i < 200; ++i) two_hundred += "," + a;
    struct Case {
        std::string params;
        std::string want;  // the whole body
    };
    // The letters h, s and d select coins, satoshi and diamonds, in either case and any order;
    // without a kind the three are given, and an unknown letter leaves empty objects. A "+"
    // decodes to a space, which is trimmed around the whole list but not after a comma. For entry
    // 201 the format is checked before the count, so a bad address there gives the format error
    // and a good one the limit error.
    const std::vector<Case> cases = {
        {"&address_list=" + a + "," + b,
         R"({"list":[{"diamond":2,"satoshi":700,"tevrin":"ㄜ12:248"},{"diamond":0,"satoshi":0,"tevrin":"ㄜ0:0"}],"ret":0})"},
        {"&address_list=+" + a + "+&kind=HD", R"({"list":[{"diamond":2,"tevrin":"ㄜ12:248"}],"ret":0})"},
        {"&address_list=" + b + "," + a + "&kind=" + Q("h,s"),
         R"({"list":[{"satoshi":0,"tevrin":"ㄜ0:0"},{"satoshi":700,"tevrin":"ㄜ12:248"}],"ret":0})"},
        {"&address_list=" + a + "," + b + "&kind=h&unitmei=1",
         R"({"list":[{"tevrin":"12"},{"tevrin":"0"}],"ret":0})"},
        {"&address_list=" + a + "," + b + "&kind=x", R"({"list":[{},{}],"ret":0})"},
        {"&address_list=" + a + "," + a + "&kind=s", R"({"list":[{"satoshi":700},{"satoshi":700}],"ret":0})"},
        {"", R"({"errmsg":"param address_list must give","ret":1})"},
        {"&address_list=+", R"({"errmsg":"param address_list must give","ret":1})"},
        {"&address_list=," + a, R"({"errmsg":"Address format error","ret":1})"},
        {"&address_list=" + a + ",+" + b, R"({"errmsg":"Address format error","ret":1})"},
        {"&address_list=" + two_hundred + "," + a, R"({"errmsg":"address number cannot over 200","ret":1})"},
        {"&address_list=" + two_hundred + ",bad", R"({"errmsg":"Address format error","ret":1})"},
    };
    for (const Case& c : cases) {
        // The label is cut because some parameters hold over 200 addresses.
        EXPECT_EQ(Get("/query?action=balances" + c.params).body, c.want) << c.params.substr(0, 120);
    }
    // Exactly 200 is still accepted.
    const nlohmann::json full = GetJson("/query?action=balances&kind=d&address_list=" + two_hundred);
    EXPECT_EQ(full["list"].size(), 200u);
}

TEST_F(RpcQueryTest, DiamondsByNameOrNumberAndTheNameService) {
    const nlohmann::json five = GetJson("/query?action=diamond&name=+WTYUIA+");
    // Compared as parsed JSON, so the order of the keys is free here.
    EXPECT_EQ(five, nlohmann::json::parse(R"({"approx_fee_offer":"ㄜ3:248","contain_block_hash":")" +
                                          testing::Repeat("ab", 32) +
                                          R"(","contain_block_height":25,"current_belong_address":")" +
                                          testing::TestAccount(5).AddressReadable +
                                          R"(","custom_message":")" + testing::Repeat("ee", 32) +
                                          R"(","miner_address":")" + testing::TestAccount(4).AddressReadable +
                                          R"(","name":"WTYUIA","nonce":"0102030405060708","number":5,)"
                                          R"("prev_block_hash":")" +
                                          testing::Repeat("cd", 32) + R"(","ret":0})"));
    // No ledger record: the miner is the owner; the number wins over a valid name.
    const nlohmann::json six = GetJson("/query?action=diamond&number=6&name=WTYUIA&unitmei=1");
    EXPECT_EQ(six.value("name", ""), "HXVMEK");
    EXPECT_EQ(six.value("current_belong_address", ""), testing::TestAccount(4).AddressReadable);
    // With unitmei the amount is a plain decimal: ㄜ3:248 becomes "3".
    EXPECT_EQ(six.value("approx_fee_offer", ""), "3");

    struct Case {
        std::string target;
        std::string errmsg;
    };
    // A name is checked even when a number is given, so ABCDEF with number 5 fails although the
    // number alone would be found. A number that cannot be read counts as not given. In "vdns" a
    // number is first turned into a name: 6 is reported as HXVMEK because the later owner lookup
    // failed, while 99 has no name and is echoed as sent. 16777216 is 2^24 and must not wrap to a
    // smaller number.
    const std::vector<Case> errors = {
        {"/query?action=diamond&name=abc", "param diamond format error"},
        {"/query?action=diamond&name=ABCDEF&number=5", "param diamond <ABCDEF> is not diamond name"},
        {"/query?action=diamond", "param name or number must give"},
        {"/query?action=diamond&number=x", "param name or number must give"},
        {"/query?action=diamond&name=WWWWWW", "diamond not find"},
        {"/query?action=diamond&number=7", "diamond not find"},
        {"/query?action=vdns", "param diamond must give"},
        {"/query?action=vdns&diamond=0", "diamond <0> not find."},
        {"/query?action=vdns&diamond=16777216", "diamond <16777216> not find."},
        {"/query?action=vdns&diamond=-3", "diamond <-3> not find."},
        {"/query?action=vdns&diamond=6", "diamond <HXVMEK> not find."},  // mined, but no ledger record
        {"/query?action=vdns&diamond=99", "diamond <99> not find."},
        {"/query?action=vdns&diamond=wtyuia", "diamond <wtyuia> not find."},
    };
    for (const Case& c : errors) EXPECT_EQ(ErrorOf(c.target), c.errmsg) << c.target;
    const std::string owner = R"({"address":")" + testing::TestAccount(5).AddressReadable + R"(","ret":0})";
    // "%2B5" decodes to "+5"; a bare "+" would become a space. A sign or leading zeros still give
    // number 5, and so WTYUIA.
    for (const char* text : {"WTYUIA", "5", "%2B5", "005"}) {
        EXPECT_EQ(Get(std::string("/query?action=vdns&diamond=") + text).body, owner) << text;
    }
}

TEST_F(RpcQueryTest, Channels) {
    std::string upper = kChannelId;
    // The cast matters because toupper is undefined for a negative char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The id comes back in the upper case it was sent in, with the spaces trimmed; it is not
    // written anew from the parsed bytes.
    EXPECT_EQ(
        Get("/query?action=channel&id=+" + upper + "+").body,
        R"({"id":")" + upper + R"(","left_address":")" + testing::TestAccount(6).AddressReadable +
            R"(","left_amount":"ㄜ4:248","lock_block":300,"ret":0,"reuse_version":2,"right_address":")" +
            testing::TestAccount(7).AddressReadable + R"(","right_amount":"ㄜ6:248","status":1})");
    EXPECT_EQ(
        GetJson(std::string("/query?action=channel&unitmei=true&id=") + kChannelId).value("left_amount", ""),
        "4");
    // 30, 34 and 31 digits, a "0x" prefix and nothing at all: the id has to be exactly 32 hex
    // digits.
    for (std::string id :
         {std::string(kChannelId).substr(2), std::string(kChannelId) + "00",
          std::string(kChannelId).substr(1), std::string("0x") + kChannelId, std::string()}) {
        EXPECT_EQ(ErrorOf("/query?action=channel&id=" + id), "channel id format error") << id;
    }
    EXPECT_EQ(ErrorOf("/query?action=channel&id=" + testing::Repeat("00", 16)), "channel not find");
}

TEST_F(RpcQueryTest, LastBlockAndBlockIntro) {
    EXPECT_EQ(Get("/query?action=last_block").body, R"({"height":10,"ret":0})");
    // "0" and "false" count as off, so the short reply stays.
    EXPECT_EQ(Get("/query?action=last_block&head=0&info=false").body, R"({"height":10,"ret":0})");
    auto tip = chain.root->ReadLastestBlockHeadAndMeta();
    ASSERT_TRUE(tip.ok());
    // The tip holds just its coinbase, and a transaction_count of 0 shows that the coinbase is
    // left out.
    const nlohmann::json head{{"hash", (*tip)->HashFresh().ToHex()},
                              {"height", 10},
                              {"mrkl_root", (*tip)->GetMrklRoot().ToHex()},
                              {"prev_hash", std::string(64, '0')},
                              {"ret", 0},
                              {"timestamp", testing::kTestTimestamp},
                              {"transaction_count", 0}};
    EXPECT_EQ(GetJson("/query?action=last_block&info=1"), head);
    EXPECT_EQ(GetJson("/query?action=last_block&head=yes"), head);

    // Builds the expected reply from the block itself. The reward is passed in, since its text
    // depends on unitmei.
    const auto intro = [&](const core::interfaces::BlockPtr& b, const char* reward) {
        return nlohmann::json{
            {"coinbase", {{"address", testing::TestAccount(8).AddressReadable}, {"reward", reward}}},
            {"difficulty", b->GetDifficulty()},
            {"hash", b->HashFresh().ToHex()},
            {"height", b->GetHeight()},
            {"mrkl_root", b->GetMrklRoot().ToHex()},
            {"nonce", b->GetNonce()},
            {"prev_hash", b->GetPrevHash().ToHex()},
            {"ret", 0},
            {"timestamp", b->GetTimestamp()},
            {"transaction_count", 0},
            {"version", 1}};
    };
    EXPECT_EQ(GetJson("/query?action=block_intro&height=3"), intro(blocks_[2], "ㄜ1:248"));
    EXPECT_EQ(GetJson("/query?action=block_intro&height=2&unitmei=1"), intro(blocks_[1], "1"));
    // A hash wins over a height.
    EXPECT_EQ(GetJson("/query?action=block_intro&height=3&hash=" + blocks_[0]->HashFresh().ToHex()),
              intro(blocks_[0], "ㄜ1:248"));

    std::string bad_char = blocks_[0]->HashFresh().ToHex();
    // Index 5 counts from zero and is the position the error message must name.
    bad_char[5] = 'x';
    struct Case {
        std::string params;
        std::string errmsg;
    };
    // Characters are checked before length: with "0x" in front the text is also too long, but the
    // error names the x at index 1. No prefix is dropped here, unlike in the value-transfer scan.
    const std::vector<Case> errors = {
        {"&hash=" + bad_char, "hex text has an invalid character at 5"},
        {"&hash=" + blocks_[0]->HashFresh().ToHex().substr(2), "param <hash> format error"},
        {"&hash=0x" + blocks_[0]->HashFresh().ToHex(), "hex text has an invalid character at 1"},
        {"&hash=" + testing::Repeat("00", 32), "block is not find"},
        {"&height=4", "block is not find"},
        {"", "block is not find"},  // height 0: the genesis block is not stored
    };
    for (const Case& c : errors)
        EXPECT_EQ(ErrorOf("/query?action=block_intro" + c.params), c.errmsg) << c.params;
}

TEST_F(RpcQueryTest, NoStateIsAnErrorReply) {
    // Takes the state away while the service runs, which is allowed because no request is under
    // way.
    chain.SetState(nullptr);
    // The text is pasted in after "action=", so "vdns" can bring its own diamond; without one it
    // would stop at the missing parameter before reaching the state.
    for (const char* action : {"total_supply", "last_block", "block_intro", "vdns&diamond=WTYUIA"}) {
        EXPECT_EQ(ErrorOf(std::string("/query?action=") + action), "block chain state is not ready.")
            << action;
    }
}

}  // namespace
}  // namespace tevrin::service::rpc
