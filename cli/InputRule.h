#pragma once

struct CliOptions;

/// Refuses, before anything is read, a FILE that is a stream (a pipe, a FIFO, standard input
/// that is no regular file) where the command would read it twice or at offsets and so see it
/// empty the second time: seal, verify, diff and report, --sort-by-time, and
/// --status findings|evidence of dump, export and totals (check takes those in one pass).
/// Returns 0, or 2 after a message naming the FILE and why.
int RefuseStreams(const CliOptions& options);
