/* The bare limit of make: the very document that zorare make wrote, written
 * again with what any writer of a PDF around stored page images must do, and
 * nothing else. The object texts are in memory (read from TEXTS at the start,
 * one read); for each page one pwrite of the text before the page's bytes and
 * one copy_file_range of those bytes from the input, then one pwrite of the
 * closing text. The plan (bench/run.py finds it in the document and the input
 * beforehand) has one line a piece: the length of the text that comes first,
 * then the input offset and length of the page's bytes (-1 0 for the close).
 *
 *     zorare-make-limit INPUT TEXTS PLAN OUTPUT
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char *what) {
    perror(what);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s INPUT TEXTS PLAN OUTPUT\n", argv[0]);
        return 2;
    }
    int input = open(argv[1], O_RDONLY | O_CLOEXEC);
    int texts = open(argv[2], O_RDONLY | O_CLOEXEC);
    FILE *plan = fopen(argv[3], "r");
    struct stat st;
    if (input < 0 || texts < 0 || !plan || fstat(texts, &st) != 0) return fail("zorare-make-limit");
    char *text = malloc((size_t)st.st_size + 1);
    if (!text || read(texts, text, (size_t)st.st_size) != st.st_size) return fail(argv[2]);
    int out = open(argv[4], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return fail(argv[4]);
    long long textLength, offset, length, at = 0, used = 0;
    while (fscanf(plan, "%lld %lld %lld", &textLength, &offset, &length) == 3) {
        if (textLength < 0 || used + textLength > st.st_size) {
            fprintf(stderr, "%s: the plan does not fit the texts\n", argv[3]);
            return 1;
        }
        if (pwrite(out, text + used, (size_t)textLength, at) != textLength) return fail(argv[4]);
        used += textLength;
        at += textLength;
        loff_t in = offset, to = at;
        while (offset >= 0 && length > 0) {
            ssize_t n = copy_file_range(input, &in, out, &to, (size_t)length, 0);
            if (n <= 0) return fail(argv[4]);
            length -= n;
            at += n;
        }
    }
    if (close(out) != 0) return fail(argv[4]);
    fclose(plan);
    close(texts);
    close(input);
    free(text);
    return 0;
}
