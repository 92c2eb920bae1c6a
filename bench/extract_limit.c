/* The bare limit of extract: what any extractor of stored page images must
 * do, and nothing else. For each page: create its file, write a header block
 * of 256 bytes, copy the page's bytes from the PDF with one copy_file_range,
 * close. The page ranges (offset and length, one page a line) come from a
 * file that bench/run.py finds in the document beforehand.
 *
 *     zorare-extract-limit DOCUMENT RANGES FOLDER
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { HeaderBytes = 256 };

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s DOCUMENT RANGES FOLDER\n", argv[0]);
        return 2;
    }
    int pdf = open(argv[1], O_RDONLY | O_CLOEXEC);
    FILE *ranges = fopen(argv[2], "r");
    if (pdf < 0 || !ranges) {
        perror("zorare-extract-limit");
        return 1;
    }
    static const unsigned char header[HeaderBytes];
    char path[4096];
    long long offset, length;
    int page = 0;
    while (fscanf(ranges, "%lld %lld", &offset, &length) == 2) {
        snprintf(path, sizeof path, "%s/page-%04d.tif", argv[3], ++page);
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, header, HeaderBytes) != HeaderBytes) {
            perror(path);
            return 1;
        }
        loff_t in = offset;
        while (length > 0) {
            ssize_t n = copy_file_range(pdf, &in, fd, NULL, (size_t)length, 0);
            if (n <= 0) {
                perror(path);
                return 1;
            }
            length -= n;
        }
        if (close(fd) != 0) {
            perror(path);
            return 1;
        }
    }
    fclose(ranges);
    close(pdf);
    return 0;
}
