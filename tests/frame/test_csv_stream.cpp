// SPDX-License-Identifier: GPL-3.0-or-later
// The streamed CSV of a run: the rows reach the file in pieces while the scan
// goes, and a write that fails ends the run with its reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "frame/csv_stream.h"
#include "scan/scan_record.h"

namespace {

std::string Read_fd(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

// The rows reach the file while the scan goes, in pieces of about 64 KiB:
// what is held never grows past one piece and a row.
TEST(CsvStream, RowsAreWrittenAsTheyComeInPieces) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const int fd = fileno(f);
    std::string expected = zantroc::Csv_header_line();
    zantroc::Csv_stream csv(fd, "the test file");
    std::size_t rows_at_first_write = 0;
    const int pairs = 5000;
    for (int i = 0; i < pairs; ++i) {
        zantroc::Scan_pair pair{i / 100, i % 100, (i / 100) * 1e19, (i % 100) * 1000.0};
        zantroc::Solver_result r;
        r.point.Solved = true;
        r.point.Pfusion = 1.0 + i;
        r.point.Pinput = 3.0;
        r.point.E_equi = 12345.678 + i;
        zantroc::Pair_verdict v;
        v.solved = true;
        v.Q = r.point.Pfusion / r.point.Pinput;
        csv.Pair_handled(pair, r, v);
        expected += zantroc::Csv_row(zantroc::Entry_of(pair, r, v));
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        const std::size_t written = static_cast<std::size_t>(st.st_size);
        if (written > 0 && rows_at_first_write == 0) rows_at_first_write = static_cast<std::size_t>(i + 1);
        // Whatever is not yet in the file is less than a piece.
        EXPECT_LT(expected.size() - written, zantroc::Csv_stream::Chunk) << i;
    }
    ASSERT_GT(expected.size(), 3 * zantroc::Csv_stream::Chunk);  // the test spans pieces
    EXPECT_GT(rows_at_first_write, 0u);
    EXPECT_LT(rows_at_first_write, static_cast<std::size_t>(pairs));
    csv.Flush();
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(Read_fd(fd), expected);
    std::fclose(f);
}

TEST(CsvStream, AWriteThatFailsEndsTheRunWithTheReason) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    zantroc::Csv_stream csv(fd, "out.csv");
    try {
        csv.Flush();
        ADD_FAILURE() << "no error";
    } catch (const zantroc::Csv_write_error& e) {
        EXPECT_EQ(e.text, "cannot write out.csv: Disque plein");
    }
    close(fd);
}

}  // namespace
