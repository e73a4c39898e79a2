/*
 * Builds the text of a script that loads the typed CSV export into DuckDB, SQLite, pandas or
 * Spark. FindSchemaTarget turns a name into a target and ExportSchema hands the path to that
 * target's builder. The builders walk TypedColumns() in its order and map a column's kind to a
 * type name through one function per target, so names and order come from that one table and a new
 * kind needs a case in each of the mappings.
 */
#include "ExportSchema.h"

#include "TypedExport.h"

namespace {

constexpr const char* kTable = "usage_records";

// The switch has no default, so a compiler can warn about a kind without a case; the empty string
// after it is reached only by a value outside the enumerators. DECIMAL(19,6) leaves 13 digits
// before the point.
const char* DuckDbType(TypedKind kind) {
  switch (kind) {
    case TypedKind::kText:
      return "VARCHAR";
    case TypedKind::kCount:
      return "BIGINT";
    case TypedKind::kSmall:
      return "SMALLINT";
    case TypedKind::kStamp:
      return "TIMESTAMP";
    case TypedKind::kMoney:
      return "DECIMAL(19,6)";
    case TypedKind::kFlag:
      return "BOOLEAN";
  }
  return "";
}

const char* SparkType(TypedKind kind) {
  switch (kind) {
    case TypedKind::kText:
      return "STRING";
    case TypedKind::kCount:
      return "BIGINT";
    case TypedKind::kSmall:
      return "SMALLINT";
    case TypedKind::kStamp:
      return "TIMESTAMP";
    case TypedKind::kMoney:
      return "DECIMAL(19,6)";
    case TypedKind::kFlag:
      return "BOOLEAN";
  }
  return "";
}

const char* SqliteType(TypedKind kind) {
  switch (kind) {
    case TypedKind::kText:
    case TypedKind::kStamp:  // ISO 8601 text, which SQLite's date functions read
      return "TEXT";
    case TypedKind::kCount:
    case TypedKind::kSmall:
    case TypedKind::kFlag:
      return "INTEGER";
    case TypedKind::kMoney:
      return "NUMERIC";
  }
  return "";
}

const char* PandasType(TypedKind kind) {
  switch (kind) {
    case TypedKind::kText:
      return "string";
    case TypedKind::kCount:
      return "int64";
    case TypedKind::kSmall:
      return "int16";
    case TypedKind::kMoney:
      return "float64";
    case TypedKind::kFlag:
      return "boolean";
    case TypedKind::kStamp:
      return "";  // parsed by parse_dates
  }
  return "";
}

// 'text' with quotes doubled, as SQL writes a string.
std::string SqlString(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // it's.csv becomes 'it''s.csv'; a single quote left alone would end the SQL string early.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// "text" with backslashes and quotes escaped, as Python and the sqlite3 shell read it.
std::string QuotedString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // The backslash needs its escape as much as the quote does: in C:\new.csv a bare \n would be
    // read as a line break.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The separator goes between columns only, as a trailing comma would break the SQL. Names are
// written unquoted, so each must be a plain identifier and no reserved word in the target.
std::string ColumnList(const char* (*typeOf)(TypedKind), std::string_view separator) {
  std::string out;
  bool first = true;
  for (const TypedColumn& column : TypedColumns()) {
    if (!first) out += separator;
    first = false;
    out += column.name;
    out += ' ';
    out += typeOf(column.kind);
  }
  return out;
}

std::string DuckDb(std::string_view csvPath) {
  std::string out = "-- The typed CSV export of ledra-cli, loaded with its types.\n";
  out +=
      std::string("CREATE TABLE ") + kTable + " (\n  " + ColumnList(DuckDbType, ",\n  ") + "\n);\n";
  // COPY without a column list fills the table by position, so the CSV must have its columns in
  // the order of TypedColumns().
  out += std::string("COPY ") + kTable + " FROM " + SqlString(csvPath) +
         " (FORMAT csv, HEADER true, TIMESTAMPFORMAT '%Y-%m-%dT%H:%M:%S');\n";
  return out;
}

std::string Sqlite(std::string_view csvPath) {
  std::string out =
      "-- The typed CSV export of ledra-cli, for the sqlite3 shell: sqlite3 DB < this file.\n"
      "-- .import keeps every value as text, so the rows go through a text table: flags become\n"
      "-- 0 and 1, empty values NULL. Sum money with round(sum(amount), 2).\n";
  out +=
      std::string("CREATE TABLE ") + kTable + " (\n  " + ColumnList(SqliteType, ",\n  ") + "\n);\n";
  out += "CREATE TABLE usage_import (\n  ";
  bool first = true;
  for (const TypedColumn& column : TypedColumns()) {
    if (!first) out += ",\n  ";
    first = false;
    out += column.name;
    out += " TEXT";
  }
  out += "\n);\n";
  // The table already exists, so .import would take the title line as a row of data; --skip 1
  // leaves it out.
  out += ".import --csv --skip 1 " + QuotedString(csvPath) + " usage_import\n";
  // INSERT without a column list matches by position: this loop must yield one expression per
  // column, in the order of the CREATE TABLE above.
  out += std::string("INSERT INTO ") + kTable + " SELECT\n  ";
  first = true;
  for (const TypedColumn& column : TypedColumns()) {
    if (!first) out += ",\n  ";
    first = false;
    const std::string name = column.name;
    switch (column.kind) {
      case TypedKind::kText:
      case TypedKind::kStamp:
        out += "NULLIF(" + name + ", '')";
        break;
      case TypedKind::kCount:
      case TypedKind::kSmall:
        // NULLIF comes first because SQLite casts an empty text to 0, which would pass for a real
        // count.
        out += "CAST(NULLIF(" + name + ", '') AS INTEGER)";
        break;
      case TypedKind::kMoney:
        out += "CAST(NULLIF(" + name + ", '') AS NUMERIC)";
        break;
      case TypedKind::kFlag:
        // Without an ELSE, an empty value or any other text gives NULL.
        out += "CASE " + name + " WHEN 'true' THEN 1 WHEN 'false' THEN 0 END";
        break;
    }
  }
  out += "\nFROM usage_import;\nDROP TABLE usage_import;\n";
  return out;
}

std::string Pandas(std::string_view csvPath) {
  std::string out =
      "# The typed CSV export of ledra-cli, loaded with its types.\n"
      "import pandas as pd\n"
      "\n"
      "dtypes = {\n";
  std::string stamps;
  std::string missing;
  for (const TypedColumn& column : TypedColumns()) {
    const std::string quoted = QuotedString(column.name);
    // read_csv takes no datetime type in dtype, so stamps are gathered for parse_dates instead.
    if (column.kind == TypedKind::kStamp) {
      stamps += (stamps.empty() ? "" : ", ") + quoted;
    } else {
      out += "    " + quoted + ": " + QuotedString(PandasType(column.kind)) + ",\n";
    }
    // With the default missing values off, an empty amount would fail to parse as float64 unless
    // "" is listed for its column.
    if (column.kind == TypedKind::kStamp || column.kind == TypedKind::kMoney)
      missing += (missing.empty() ? "" : ", ") + quoted + ": [\"\"]";
  }
  out += "}\n";
  out += "records = pd.read_csv(\n    " + QuotedString(csvPath) +
         ",\n    dtype=dtypes,\n    parse_dates=[" + stamps +
         "],\n    # Texts stay as written (a member named NA is no missing value); an empty\n"
         "    # stamp or amount is.\n"
         "    keep_default_na=False,\n    na_values={" +
         missing + "},\n)\n";
  return out;
}

std::string Spark(std::string_view csvPath) {
  std::string out =
      "# The typed CSV export of ledra-cli, loaded with its types (PySpark); the same DDL string\n"
      "# loads the exports of every shop alike.\n";
  // Joined with a comma and a blank, not a line break, since a Python string in single double
  // quotes must stay on one line.
  out += "schema = " + QuotedString(ColumnList(SparkType, ", ")) + "\n";
  out +=
      "records = (\n    spark.read.schema(schema)\n    .option(\"header\", True)\n"
      "    .option(\"timestampFormat\", \"yyyy-MM-dd'T'HH:mm:ss\")\n    .csv(" +
      QuotedString(csvPath) + ")\n)\n";
  return out;
}

}  // namespace

// The match is exact, case included: "duckdb" is found, "DuckDB" gives nullopt.
std::optional<SchemaTarget> FindSchemaTarget(std::string_view name) {
  if (name == "duckdb") return SchemaTarget::kDuckDb;
  if (name == "sqlite") return SchemaTarget::kSqlite;
  if (name == "pandas") return SchemaTarget::kPandas;
  if (name == "spark") return SchemaTarget::kSpark;
  return std::nullopt;
}

// The path is only written into the script, neither opened nor checked here; a relative one is
// resolved by the tool that runs the script.
std::string ExportSchema(SchemaTarget target, std::string_view csvPath) {
  switch (target) {
    case SchemaTarget::kDuckDb:
      return DuckDb(csvPath);
    case SchemaTarget::kSqlite:
      return Sqlite(csvPath);
    case SchemaTarget::kPandas:
      return Pandas(csvPath);
    case SchemaTarget::kSpark:
      return Spark(csvPath);
  }
  return {};
}
