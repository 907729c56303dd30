/* What a libc-only entry costs: `--version` and the whole hand-over (the link argument, the data
 * folder, instance.txt, a 200 ms connect time-out, 400 ms I/O time-outs, the request line, one
 * reply line), exiting 0 when the running client answers "OK" and 1 where such an entry would go
 * on to load the C++ client. A reference for the launch benchmarks, run in the place of tavi:
 *
 *   cc -O2 -D_FORTIFY_SOURCE=2 -Wl,-z,relro -Wl,-z,now -o hand_over_entry bench/hand_over_entry.c
 *   python3 bench/launch_times.py ./hand_over_entry build/linux/tests/support/single_instance_harness
 *   python3 bench/launch_burst.py ./hand_over_entry build/linux/tests/support/single_instance_harness
 *
 * Figures beside the client's in bench/results/launch_times.txt and launch_burst.txt. */
#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

static const char* link_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strlen(a) < 7) continue;
        if (!strncasecmp(a, "http://", 7) || !strncasecmp(a, "https://", 8) || !strncasecmp(a, "tavi://", 7)) return a;
    }
    return NULL;
}

static int hand_over(const char* link) {
    char path[4096];
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (config && config[0] == '/') snprintf(path, sizeof path, "%s/Tavi/instance.txt", config);
    else if (home && *home) snprintf(path, sizeof path, "%s/.config/Tavi/instance.txt", home);
    else snprintf(path, sizeof path, "./Tavi/instance.txt");
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[512];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    char* p = text;
    while (isspace((unsigned char)*p)) ++p;
    char* space = strchr(p, ' ');
    if (!space) return 0;
    *space = 0;
    char* end;
    unsigned long port = strtoul(*p == '+' ? p + 1 : p, &end, 10);
    if (*end || port > 65535) return 0;
    char* token = space + 1;
    while (isspace((unsigned char)*token)) ++token;
    size_t tl = strlen(token);
    while (tl && isspace((unsigned char)token[tl - 1])) token[--tl] = 0;
    if (!tl) return 0;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, (struct sockaddr*)&a, sizeof a) != 0) {
        if (errno != EINPROGRESS) { close(s); return 0; }
        struct pollfd w = {s, POLLOUT, 0};
        int err = 0; socklen_t el = sizeof err;
        if (poll(&w, 1, 200) != 1 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &el) || err) { close(s); return 0; }
    }
    fcntl(s, F_SETFL, 0);
    struct timeval t = {0, 400000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    char line[8192];
    int len = snprintf(line, sizeof line, "AUTH %s ", token);
    for (const char* c = link ? link : ""; *c && len < (int)sizeof line - 2; ++c)
        if (*c != '\r' && *c != '\n') line[len++] = *c;
    line[len++] = '\n';
    if (send(s, line, (size_t)len, MSG_NOSIGNAL) != len) { close(s); return 0; }
    char reply[64];
    size_t got = 0;
    while (got < sizeof reply) {
        ssize_t r = recv(s, reply + got, sizeof reply - got, 0);
        if (r <= 0) break;
        got += (size_t)r;
        if (memchr(reply, '\n', got)) break;
    }
    close(s);
    while (got && isspace((unsigned char)reply[got - 1])) --got;
    return got == 2 && memcmp(reply, "OK", 2) == 0;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--version") || !strcmp(argv[i], "-V")) { fputs("tavi 0.5.0\n", stdout); return 0; }
    if (hand_over(link_argument(argc, argv))) return 0;
    return 1;
}
