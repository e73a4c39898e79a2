#pragma once

#include <optional>
#include <string>
#include <string_view>

// What other tools need to load the typed CSV export with the right types: made from the one
// table of the export's columns (TypedColumns), so that a schema never lags behind the export.
enum class SchemaTarget { kDuckDb, kSqlite, kPandas, kSpark };

/// "duckdb", "sqlite", "pandas" or "spark".
std::optional<SchemaTarget> FindSchemaTarget(std::string_view name);

/// The schema and a recipe that loads the CSV export at `csvPath` (UTF-8) with it:
///   duckdb  CREATE TABLE and COPY, stamps in ISO form, true/false as BOOLEAN;
///   sqlite  CREATE TABLE with 0/1 flags and an import through a text table (the sqlite3 shell's
///           .import keeps every value as text), empty values as NULL;
///   pandas  dtypes with ids, cards and zip codes as text and the stamps parsed;
///   spark   the DDL string for spark.read.schema(...).
std::string ExportSchema(SchemaTarget target, std::string_view csvPath);
