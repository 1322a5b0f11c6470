// The ClickHouse store over the two-shard test cluster: faults of a shard and
// of the server the statements go to, hostile names and values through load
// and query, and the statement time limit. (The same cells as DuckDB, for the
// sample catalog and the conformance statements, are checked by the store
// fixture, tests/engine/stores.)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "clickhouse_test_cluster.h"
#include "engine/store/clickhouse/clickhouse_shard_local.h"
#include "engine/store/clickhouse/clickhouse_store.h"
#include "engine/store/clickhouse/clickhouse_table_copy.h"
#include "engine/store/duckdb/duckdb_database.h"
#include "platform/com/com_error.h"
#include "temp_dir.h"
#include "tools/load/table_loader.h"
#include <fstream>

namespace orvex::engine {
namespace {

std::string Description(const std::function<void()>& action) {
  try {
    action();
  } catch (const ComError& error) {
    return error.description();
  }
  return "";
}

int RunScript(const std::string& arguments) {
  std::string command = std::string(ORVEX_SOURCE_DIR) + "/scripts/ch_cluster.sh " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST(ClickHouseQuotingTest, EscapesQuotesAndBackslashesAndRefusesNul) {
  const struct {
    const char* text;
    const char* identifier;
    const char* literal;
  } cases[] = {
      {"plain", "`plain`", "'plain'"},
      {"it's", "`it's`", "'it\\'s'"},
      {"back`tick", "`back\\`tick`", "'back`tick'"},
      // A trailing backslash must not escape the closing quote.
      {"ends in \\", "`ends in \\\\`", "'ends in \\\\'"},
      {"\\'", "`\\\\'`", "'\\\\\\''"},
      {"two\nlines", "`two\nlines`", "'two\nlines'"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.text);
    EXPECT_EQ(QuoteClickHouseIdentifier(one.text), one.identifier);
    EXPECT_EQ(QuoteClickHouseLiteral(one.text), one.literal);
  }
  EXPECT_NE(Description([] { (void)QuoteClickHouseLiteral(std::string("a\0b", 3)); }), "");
}

TEST(ClickHouseQuotingTest, RenamesNoStatementUsesAreLeftOutOfTableSubqueries) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT `f.v` FROM (SELECT `k` AS `f.k`, `v` AS `f.v` FROM `f`)",
       "SELECT `f.v` FROM (SELECT `v` AS `f.v` FROM `f`)"},
      // Join keys count as uses; a column named like a prefix of another is its own.
      {"SELECT `d.n` FROM (SELECT `k` AS `f.k`, `k2` AS `f.k2` FROM `f`) ALL INNER JOIN "
       "(SELECT `k` AS `d.k`, `n` AS `d.n`, `x` AS `d.x` FROM `d`) ON `f.k` = `d.k`",
       "SELECT `d.n` FROM (SELECT `k` AS `f.k` FROM `f`) ALL INNER JOIN "
       "(SELECT `k` AS `d.k`, `n` AS `d.n` FROM `d`) ON `f.k` = `d.k`"},
      // Nothing used: one column stays, since a SELECT needs one.
      {"SELECT count() FROM (SELECT `a` AS `t.a`, `b` AS `t.b` FROM `t`)",
       "SELECT count() FROM (SELECT `a` AS `t.a` FROM `t`)"},
      // Escaped backquotes inside names, and statements of other shapes, pass through.
      {"SELECT `t.a\\`b` FROM (SELECT `a\\`b` AS `t.a\\`b`, `c` AS `t.c` FROM `t`)",
       "SELECT `t.a\\`b` FROM (SELECT `a\\`b` AS `t.a\\`b` FROM `t`)"},
      {"SELECT 1 FROM (SELECT `a` FROM `t`)", "SELECT 1 FROM (SELECT `a` FROM `t`)"},
  };
  for (const auto& [sql, expected] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(PruneRenamedColumns(sql), expected);
  }
}

// A star over the fact `f`: days `t` (the largest dimension), stores `s`, and
// products `p` under classes `c` (a snowflake). A dimension's FROM clause
// is shown as <its aliases>, so that the statement's shape stays readable.
// `values`: how many values a dimension's grouped columns take, by alias;
// none gives the store no estimates.
std::optional<std::string> ShardLocal(std::vector<std::string> keys, std::vector<std::string> aggregates,
                                      std::vector<std::string> filters, const std::vector<std::string>& joined,
                                      const std::map<std::string, int64_t>& values = {}) {
  Store::GroupedSelect select{std::move(keys), std::move(aggregates), {{"f", "", "", "f"}}, {}, std::move(filters)};
  const std::map<std::string, Store::FromLink> links = {
      {"t", {"f", "t", "`f.t_id` = `t.id`"}},
      {"s", {"s", "f", "`s.id` = `f.s_id`"}},
      {"p", {"f", "p", "`f.p_id` = `p.id`"}},
      {"c", {"p", "c", "`p.c_id` = `c.id`"}},
  };
  for (const auto& alias : joined) {
    select.tables.push_back({alias, "", "", alias});
    select.links.push_back(links.at(alias));
  }
  const std::map<std::string, int64_t> rows = {{"t", 730}, {"s", 25}, {"p", 1560}, {"c", 110}};
  ShardLocalContext context{"db",
                            [](const std::vector<Store::FromTable>& tables, const std::vector<Store::FromLink>&) {
                              std::string aliases;
                              for (const auto& table : tables) aliases += (aliases.empty() ? "" : " ") + table.alias;
                              return "<" + aliases + ">";
                            },
                            [&](const Store::FromTable& table) { return rows.at(table.alias); },
                            nullptr};
  if (!values.empty()) {
    context.count = [&](const std::string& sql) -> int64_t {
      for (const auto& [alias, count] : values) {
        std::string from = "<" + alias + ">";
        bool ends_with_from = sql.size() > from.size() && sql.compare(sql.size() - from.size(), from.size(), from) == 0;
        if (ends_with_from) return count;
      }
      return 0;
    };
  }
  return ShardLocalSelectSql(select, context);
}

TEST(ClickHouseShardLocalTest, TheShardsJoinFilterAndAggregateAndTheFirstServerOnlyMerges) {
  // One dimension grouped by: the whole statement runs on the shards over the
  // fact table itself; the other dimension's filter is an IN of a table each shard holds.
  EXPECT_EQ(ShardLocal({"`s.city`"}, {"SUM(`f.sales`)", "COUNT(DISTINCT `f.customer`)"},
                       {"`t.year` IN (1997)", "`s.city` IN ('Salem', 'it`s')"}, {"t", "s"}),
            "SELECT `s.city`, SUM(`sales`), COUNT(DISTINCT `customer`) FROM `db`.`f` ALL INNER JOIN <s> "
            "ON `s.id` = `s_id` WHERE `s.city` IN ('Salem', 'it`s') AND `t_id` IN (SELECT `t.id` FROM <t> WHERE "
            "`t.year` IN (1997)) GROUP BY `s.city`");
  // Two grouped by: the larger joined on the shards, summed there per key of
  // the other, which is joined after to the partial sums; its filter is
  // pushed to the shards as an IN and kept for the join.
  EXPECT_EQ(ShardLocal({"`t.year`", "`s.city`"}, {"SUM(`f.sales`)", "COUNT(DISTINCT `f.customer`)"},
                       {"`t.year` IN (1997)", "`s.city` IN ('Salem')"}, {"t", "s"}),
            "SELECT `t.year`, `s.city`, sumMerge(`orvex_partial_1`), uniqExactMerge(`orvex_partial_2`) FROM "
            "(SELECT `t.year`, `s_id` AS `f.s_id`, sumState(`sales`) AS `orvex_partial_1`, "
            "uniqExactState(`customer`) AS `orvex_partial_2` FROM `db`.`f` ALL INNER JOIN <t> ON `t_id` = `t.id` "
            "WHERE `t.year` IN (1997) AND `s_id` IN (SELECT `s.id` FROM <s> WHERE `s.city` IN ('Salem')) "
            "GROUP BY `t.year`, `s_id`) ALL INNER JOIN <s> ON `s.id` = `f.s_id` WHERE `s.city` IN ('Salem') "
            "GROUP BY `t.year`, `s.city`");
  // A snowflake is one dimension, joined whole; no key at all still gives no row for no fact row.
  EXPECT_EQ(ShardLocal({"`c.family`"}, {"MAX(`f.sales`)"}, {}, {"p", "c"}),
            "SELECT `c.family`, MAX(`sales`) FROM `db`.`f` ALL INNER JOIN (SELECT * FROM <p c>) ON `p_id` = `p.id` "
            "GROUP BY `c.family`");
  EXPECT_EQ(ShardLocal({}, {"SUM(`f.sales`)"}, {"`s.city` IN ('Salem')"}, {"s"}),
            "SELECT SUM(`sales`) FROM `db`.`f` WHERE `s_id` IN (SELECT `s.id` FROM <s> WHERE `s.city` IN ('Salem')) "
            "HAVING COUNT(*) > 0");
}

TEST(ClickHouseShardLocalTest, TheShardsJoinTheDimensionWhoseGroupedColumnsShrinkItMost) {
  // The shards send a row per value of the dimension they join and per key
  // of the others: 730 days summed to 2 years shrink Time 365-fold, products
  // kept as themselves do not shrink Product, so Time is joined there; 1,560
  // products summed to 3 families shrink Product 520-fold, more than Time.
  auto joined_on_shards = [](const std::optional<std::string>& sql) -> std::string {
    const std::string from = "FROM `db`.`f` ALL INNER JOIN <";
    if (!sql) return "(none)";
    size_t at = sql->find(from);
    return at == std::string::npos ? "(none)" : sql->substr(at + from.size(), 1);
  };
  const std::vector<std::string> sums = {"SUM(`f.sales`)"};
  EXPECT_EQ(joined_on_shards(ShardLocal({"`t.year`", "`p.name`"}, sums, {}, {"t", "p"}, {{"t", 2}, {"p", 1560}})), "t");
  EXPECT_EQ(joined_on_shards(ShardLocal({"`t.year`", "`p.family`"}, sums, {}, {"t", "p"}, {{"t", 2}, {"p", 3}})), "p");
  // Without estimates, or with none known, the dimension with the most rows.
  EXPECT_EQ(joined_on_shards(ShardLocal({"`t.year`", "`p.name`"}, sums, {}, {"t", "p"})), "p");
  EXPECT_EQ(joined_on_shards(ShardLocal({"`t.year`", "`p.name`"}, sums, {}, {"t", "p"}, {{"s", 9}})), "p");
}

TEST(ClickHouseShardLocalTest, ShapesItCannotKeepExactAreLeftToTheFirstServer) {
  const struct {
    const char* name;
    std::vector<std::string> keys, aggregates, filters, joined;
  } cases[] = {
      {"a tuple filter over two dimensions, one not grouped by",
       {"`s.city`"}, {"SUM(`f.sales`)"}, {"((`s.city` IN ('a') AND `t.year` IN (1997)) OR `s.city` IN ('b'))"},
       {"t", "s"}},
      {"an aggregate it cannot carry over a late join",
       {"`t.year`", "`s.city`"}, {"SUM(`f.sales`) / SUM(`f.cost`)"}, {}, {"t", "s"}},
      {"aggregates over two dimensions", {"`t.year`"}, {"SUM(`t.days`)", "SUM(`s.sqft`)"}, {}, {"t", "s"}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    EXPECT_EQ(ShardLocal(one.keys, one.aggregates, one.filters, one.joined), std::nullopt);
  }
}

TEST(ClickHouseStoreConfigTest, ReadsItsSettingsAndNeverShowsThePassword) {
  StoreConfig config = StoreConfig::Parse(
      "store = clickhouse\nurl = http://a:1, http://b:2\ndatabase = d\nuser = u\npassword = pw\ncluster = c\n"
      "statement_timeout = 2\n");
  EXPECT_EQ(config.kind, StoreConfig::Kind::kClickHouse);
  EXPECT_EQ(config.clickhouse.urls, (std::vector<std::string>{"http://a:1", "http://b:2"}));
  EXPECT_EQ(config.clickhouse.database, "d");
  EXPECT_EQ(config.clickhouse.password, "pw");
  EXPECT_EQ(config.clickhouse.cluster, "c");
  EXPECT_EQ(config.clickhouse.statement_timeout, std::chrono::seconds(2));
  const std::pair<const char*, const char*> wrong[] = {
      {"store = clickhouse\ndatabase = d\n", "names no ClickHouse server"},
      {"store = clickhouse\nurl = http://u:secret@host:1\n", "line 2"},
      {"store = clickhouse\nurl = ftp://host\n", "line 2"},
      {"store = clickhouse\nurl = http://h:1\ndbname = x\n", "unknown setting 'dbname'"},
      {"store = clickhouse\nurl = http://h:1\npassword_file = /no/such/secret\n", "password_file cannot be read"},
  };
  for (const auto& [text_of_case, expected] : wrong) {
    const char* text = text_of_case;  // a lambda cannot capture a structured binding in C++17 compilers
    SCOPED_TRACE(text);
    std::string message = Description([&] { (void)StoreConfig::Parse(text); });
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
}

// Sales per store city, summed on the shards and merged: the statement a
// stopped shard must fail clearly.
constexpr const char* kShardedSum =
    "SELECT count(), sum(`unit_sales`) FROM `sample`.`sales_fact`";

TEST(ClickHouseStoreTest, AStoppedShardFailsClearlyAndTheNextStatementAfterItsReturnSucceeds) {
  ClickHouseStore store(testing::ClickHouseTestSettings("sample", "statement_timeout = 20\n"));
  RowSet before = store.Query(kShardedSum);
  ASSERT_EQ(before.row_count(), 1u);

  ASSERT_EQ(RunScript("stop-shard " + testing::ClickHouseTestDir().string() + " 2"), 0);
  std::string message = Description([&] { (void)store.Query(kShardedSum); });
  ASSERT_EQ(RunScript("start-shard " + testing::ClickHouseTestDir().string() + " 2"), 0);
  EXPECT_NE(message.find("The ClickHouse server at " + testing::ClickHouseFirstUrl()), std::string::npos) << message;
  EXPECT_NE(message.find("Connection refused"), std::string::npos) << message;

  RowSet after = store.Query(kShardedSum);
  ASSERT_EQ(after.row_count(), 1u);
  EXPECT_EQ(ToText(after.at(0, 0)), ToText(before.at(0, 0)));
  EXPECT_EQ(ToText(after.at(0, 1)), ToText(before.at(0, 1)));
}

TEST(ClickHouseStoreTest, TheServerDownIsNamedWithoutItsPasswordAndItsReturnIsNoticed) {
  ClickHouseStore store(testing::ClickHouseTestSettings("sample"));
  ASSERT_NO_THROW(store.CheckReachable());
  ASSERT_EQ(RunScript("stop-shard " + testing::ClickHouseTestDir().string() + " 1"), 0);
  ClickHouseStore with_password(testing::ClickHouseTestSettings("sample", "password = Pa55-word\n"));
  std::string down = Description([&] { store.CheckReachable(); });
  std::string down_with_password = Description([&] { with_password.CheckReachable(); });
  ASSERT_EQ(RunScript("start-shard " + testing::ClickHouseTestDir().string() + " 1"), 0);
  for (const auto& message : {down, down_with_password}) {
    SCOPED_TRACE(message);
    EXPECT_NE(message.find("The ClickHouse server at " + testing::ClickHouseFirstUrl() + " cannot be reached"),
              std::string::npos);
    EXPECT_EQ(message.find("Pa55-word"), std::string::npos);
  }
  EXPECT_NO_THROW(store.CheckReachable());
}

TEST(ClickHouseStoreTest, AStatementPastItsTimeLimitIsStoppedAndTheStoreStaysUsable) {
  ClickHouseStore store(testing::ClickHouseTestSettings("sample", "statement_timeout = 1\nmax_connections = 1\n"));
  std::string message = Description([&] { (void)store.Query("SELECT sleep(3)"); });
  EXPECT_NE(message.find("time limit"), std::string::npos) << message;
  RowSet rows = store.Query("SELECT 1 + 1");
  ASSERT_EQ(rows.row_count(), 1u);
  EXPECT_EQ(rows.at(0, 0), KeyValue(int64_t{2}));
}

TEST(ClickHouseStoreTest, HostileNamesAndValuesRoundTripThroughLoadAndQuery) {
  testing::TempDir dir;
  auto database = DuckDbDatabase::Open(dir.path() / "hostile.duckdb", DuckDbDatabase::Mode::kReadWrite);
  auto connection = database.Connect();
  const std::string table = "it's a `table` \\ \"x\"";
  const std::string column = "col `1` \\N 'q'\nnext";
  connection.Execute("CREATE TABLE " + QuoteStandardIdentifier(table) + " (id INTEGER, " +
                     QuoteStandardIdentifier(column) + " VARCHAR, amount DECIMAL(12,3), ratio DOUBLE, big BIGINT)");
  const std::vector<std::string> values = {"O'Brien", "back\\slash", "`tick`", "two\nlines\ttab", "\\N", "", "\\",
                                           "end\\'"};
  for (size_t index = 0; index < values.size(); ++index) {
    connection.Execute("INSERT INTO " + QuoteStandardIdentifier(table) + " VALUES (" + std::to_string(index) + ", " +
                       QuoteStandardLiteral(values[index]) + ", 1234567.891, 0.1, 9007199254740993)");
  }
  connection.Execute("INSERT INTO " + QuoteStandardIdentifier(table) + " VALUES (99, NULL, NULL, NULL, NULL)");
  ClickHouseSettings settings = testing::ClickHouseTestSettings("hostile");
  CopyTablesToClickHouse(connection, {table}, {table}, settings);

  ClickHouseStore store(settings);
  for (size_t index = 0; index < values.size(); ++index) {
    SCOPED_TRACE(index);
    RowSet rows = store.Query("SELECT " + store.QuoteIdentifier(column) + ", amount, ratio, big FROM " +
                              store.QuoteIdentifier(table) + " WHERE " + store.QuoteIdentifier(column) + " = " +
                              store.Literal(values[index]));
    ASSERT_EQ(rows.row_count(), 1u);
    EXPECT_EQ(rows.column_names()[0], column);
    EXPECT_EQ(rows.at(0, 0), KeyValue(values[index]));
    EXPECT_EQ(ToText(rows.at(0, 1)), "1234567.891");
    EXPECT_TRUE(std::holds_alternative<Decimal>(rows.at(0, 1)));
    EXPECT_EQ(rows.at(0, 2), KeyValue(0.1));
    EXPECT_EQ(rows.at(0, 3), KeyValue(int64_t{9007199254740993}));
  }
  RowSet nulls = store.Query("SELECT " + store.QuoteIdentifier(column) + ", amount, ratio, big FROM " +
                             store.QuoteIdentifier(table) + " WHERE id = 99");
  ASSERT_EQ(nulls.row_count(), 1u);
  for (size_t column_index = 0; column_index < 4; ++column_index) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(nulls.at(0, column_index))) << column_index;
  }
  RowSet count = store.Query("SELECT count() FROM " + store.QuoteIdentifier(table));
  EXPECT_EQ(count.at(0, 0), KeyValue(static_cast<int64_t>(values.size() + 1)));
}

TEST(ClickHouseStoreTest, OrvexLoadSpreadsTheFactRowsOverTheShardsAndCopiesTheOthersToEach) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "facts.csv") << "id,amount\n1,1.5\n2,2.5\n3,3.5\n4,4.5\n5,5.5\n";
  std::ofstream(dir.path() / "names.csv") << "id,name\n1,\"a \\N \"\"q\"\"\"\n2,b\n";
  std::filesystem::path catalog = dir.path() / "Catalog";
  std::filesystem::create_directories(catalog);
  std::ofstream(catalog / "store.conf") << testing::ClickHouseStoreConf("loaded");
  std::vector<tools::TableLoader::Table> tables = {{"facts", dir.path() / "facts.csv"}, {"names", dir.path() / "names.csv"}};
  tools::TableLoader::Load(catalog, tables, {"facts"});
  EXPECT_EQ(tables[0].rows, 5);

  ClickHouseStore store(testing::ClickHouseTestSettings("loaded"));
  RowSet total = store.Query("SELECT count(), sum(amount) FROM facts");
  EXPECT_EQ(ToText(total.at(0, 0)), "5");
  EXPECT_EQ(ToText(total.at(0, 1)), "17.5");
  std::string urls = testing::ClickHouseUrls();
  std::vector<std::string> counts;
  for (const std::string& url : {urls.substr(0, urls.find(',')), urls.substr(urls.find(',') + 1)}) {
    ClickHouseSettings one = testing::ClickHouseTestSettings("loaded");
    one.urls = {url};
    ClickHouseStore shard(one);
    counts.push_back(ToText(shard.Query("SELECT count() FROM facts_shard").at(0, 0)) + "+" +
                     ToText(shard.Query("SELECT count() FROM names").at(0, 0)));
  }
  // Rows alternate over the two shards; the names are whole on each.
  EXPECT_EQ(counts, (std::vector<std::string>{"3+2", "2+2"}));
  RowSet name = store.Query("SELECT name FROM names WHERE id = 1");
  EXPECT_EQ(name.at(0, 0), KeyValue(std::string("a \\N \"q\"")));
}

}  // namespace
}  // namespace orvex::engine
