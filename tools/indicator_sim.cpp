// Plays a weight indicator: sends frames continuously to a new pseudo-terminal
// (its path is the first line of stdout) or to --device.

#include "indicatorframes.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

timespec after(timespec t, double seconds)
{
    const long long ns = t.tv_nsec + std::llround(seconds * 1e9);
    t.tv_sec += time_t(ns / 1000000000);
    t.tv_nsec = long(ns % 1000000000);
    return t;
}

// False when a stop was asked for.
bool sleepUntil(const timespec &deadline)
{
    while (!stopRequested) {
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        if (rc == 0)
            return !stopRequested;
        if (rc != EINTR)
            return false;
    }
    return false;
}

bool writeAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR && !stopRequested)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The bytes a --frame text stands for; empty when an escape is malformed.
std::string unescape(const QString &text)
{
    const QByteArray in = text.toLatin1();
    std::string out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size())
            return {};
        switch (in[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            const QByteArray hex = in.mid(i + 1, 2);
            bool good = false;
            const int code = hex.toInt(&good, 16);
            if (!good || hex.size() != 2)
                return {};
            out += char(code);
            i += 2;
            break;
        }
        default:
            return {};
        }
    }
    return out;
}

int fail(const char *what)
{
    std::fprintf(stderr, "indicator_sim: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Sends weight indicator frames to a pseudo-terminal."_s);
    parser.addHelpOption();
    parser.addOptions({
        {u"format"_s, u"The indicator's frames (default plus6); --help lists them."_s, u"name"_s, u"plus6"_s},
        {u"weight"_s, u"A fixed weight in kg instead of the scenario."_s, u"kg"_s},
        {u"weight-input"_s, u"With --weight: each line read on standard input is the next weight."_s},
        {u"scenario"_s, u"truck (default): a truck weighed loaded, then back empty."_s, u"name"_s, u"truck"_s},
        {u"rate"_s, u"Frames per second (default 10)."_s, u"n"_s, u"10"_s},
        {u"count"_s, u"Stop after n frame times, silent ones included (default: never)."_s, u"n"_s, u"0"_s},
        {u"linger"_s, u"Seconds to keep the line open after --count (default 0)."_s, u"s"_s, u"0"_s},
        {u"pause-after"_s, u"Go silent once after n frames..."_s, u"n"_s, u"0"_s},
        {u"pause-seconds"_s, u"...for s seconds (default 3)."_s, u"s"_s, u"3"_s},
        {u"device"_s, u"Write to this device instead of a new pseudo-terminal."_s, u"path"_s},
        {u"link"_s, u"Also reach the pseudo-terminal through this symlink."_s, u"path"_s},
        {u"frame"_s, u"Send this text as every frame instead of a weight; \\r, \\n, \\t, \\\\ and \\xHH stand for their bytes."_s,
         u"text"_s},
    });
    QString formatList = u"Formats:"_s;
    for (const IndicatorFrames::Format &f : IndicatorFrames::formats())
        formatList += u"\n  %1: %2"_s.arg(QLatin1StringView(f.name), QLatin1StringView(f.description));
    formatList += u"\n  stx: the same as toledo"_s;
    parser.setApplicationDescription(parser.applicationDescription() + u"\n\n"_s + formatList);
    parser.process(app);

    const IndicatorFrames::Format *format = IndicatorFrames::formatNamed(parser.value(u"format"_s).toStdString());
    if (!format)
        parser.showHelp(2);

    bool ok = true;
    const auto number = [&](const QString &name) {
        bool good = false;
        const double value = parser.value(name).toDouble(&good);
        ok = ok && good && value >= 0;
        return value;
    };
    const double rate = number(u"rate"_s);
    const long long count = (long long)number(u"count"_s);
    const double linger = number(u"linger"_s);
    const long long pauseAfter = (long long)number(u"pause-after"_s);
    const double pauseSeconds = number(u"pause-seconds"_s);
    const bool fixed = parser.isSet(u"weight"_s);
    long fixedWeight = parser.value(u"weight"_s).toLong();
    // A test plays the vehicles: it writes the next weight as a line.
    const bool weightInput = fixed && parser.isSet(u"weight-input"_s);
    std::string pending;
    if (weightInput)
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    const std::string fixedFrame = parser.isSet(u"frame"_s) ? unescape(parser.value(u"frame"_s)) : std::string();
    if (parser.isSet(u"frame"_s) && fixedFrame.empty())
        parser.showHelp(2);
    if (!ok || rate <= 0 || (!fixed && parser.value(u"scenario"_s) != u"truck"))
        parser.showHelp(2);

    struct sigaction stop = {};
    stop.sa_handler = requestStop; // no SA_RESTART: a signal ends a blocked write or sleep
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int out = -1;
    int slave = -1;
    QByteArray path;
    if (parser.isSet(u"device"_s)) {
        path = parser.value(u"device"_s).toLocal8Bit();
        out = ::open(path.constData(), O_WRONLY | O_NOCTTY);
        if (out < 0)
            return fail(path.constData());
    } else {
        out = posix_openpt(O_RDWR | O_NOCTTY);
        if (out < 0 || grantpt(out) != 0 || unlockpt(out) != 0 || !ptsname(out))
            return fail("pseudo-terminal");
        path = ptsname(out);
        // Held open so the line stays up while readers come and go, and raw so CR and
        // LF pass unchanged.
        slave = ::open(path.constData(), O_RDWR | O_NOCTTY);
        termios tio;
        if (slave < 0 || tcgetattr(slave, &tio) != 0)
            return fail(path.constData());
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
    }

    QByteArray link;
    if (parser.isSet(u"link"_s)) {
        link = parser.value(u"link"_s).toLocal8Bit();
        struct stat st;
        if (lstat(link.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(link.constData());
        if (::symlink(path.constData(), link.constData()) != 0)
            return fail(link.constData());
    }

    std::printf("%s\n", path.constData());
    std::fflush(stdout);

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    int status = 0;
    for (long long sent = 0; !stopRequested && (count == 0 || sent < count); ++sent) {
        // A real indicator does not wait for a reader: with nobody reading, old
        // frames are dropped rather than piling up for the next one who opens.
        int queued = 0;
        if (slave >= 0 && ioctl(slave, FIONREAD, &queued) == 0 && queued > 2048)
            tcflush(slave, TCIFLUSH);
        if (weightInput) {
            char chunk[256];
            ssize_t n;
            while ((n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0)
                pending.append(chunk, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                fixedWeight = std::strtol(pending.substr(0, end).c_str(), nullptr, 10);
        }
        using IndicatorFrames::Reading;
        const std::optional<Reading> reading =
            fixed ? Reading{fixedWeight, false} : IndicatorFrames::Truck::at(double(sent) / rate);
        // Silence is part of the scenario: the tick passes without a frame.
        if (reading && !writeAll(out, fixedFrame.empty() ? format->frame(*reading) : fixedFrame)) {
            if (!stopRequested)
                status = fail(path.constData());
            break;
        }
        next = after(next, 1.0 / rate);
        if (sent + 1 == pauseAfter)
            next = after(next, pauseSeconds);
        if (!sleepUntil(next))
            break;
    }
    if (!stopRequested && status == 0 && count > 0) {
        clock_gettime(CLOCK_MONOTONIC, &next);
        sleepUntil(after(next, linger));
    }

    if (!link.isEmpty())
        ::unlink(link.constData());
    if (slave >= 0)
        ::close(slave);
    ::close(out);
    return status;
}
