// Scenario 16: the ingest floods of 1 from clients that speak TLS, beside
// the same floods in plain TCP, taking turns, and beside `ncat --ssl -l -k`.

#include "ingest.h"
#include "menus.h"
#include "payload.h"
#include "references.h"
#include "runner.h"
#include "scenarios.h"
#include "table.h"
#include "tls.h"
#include "tlsmenu.h"
#include "Unit1.h"

#include <QTemporaryDir>

#include <cmath>
#include <iostream>

namespace bench {

namespace {

constexpr int wideClients = 10;
constexpr Size wideLines{100000, 2000};  // scenario 1's wide flood

struct TlsFlood {
    const char *run, *plainRun;
    int clients, lines, bytes;
};

std::vector<double> ncatSslSeconds(const Bench &b, const TlsFlood &f, std::string &check)
{
    std::vector<double> seconds;
    check = "not run";
    for (int i = 0; b.ncat && i < b.options.runs; ++i) {
        std::cerr << "  ncat --ssl run " << i + 1 << "/" << b.options.runs << " ... " << std::flush;
        const NcatFlood n = ncatIngest(f.clients, f.lines, f.bytes, true);
        std::cerr << n.seconds << " s, " << n.check << std::endl;
        if (!std::isnan(n.seconds))
            seconds.push_back(n.seconds);
        if (i == 0 || n.check != "ok")
            check = n.check;
    }
    return seconds;
}

void tlsRow(Bench &b, const TlsFlood &f)
{
    const std::string flood = count(f.clients) + " clients × " + count(f.lines) + " lines of " + count(f.bytes) + " B";
    std::cerr << "16. TLS ingest, " << flood << std::endl;
    // Plain TCP in the same turns: the machine's load falls on both alike.
    const Runs runs = windowRuns(b, f.run, f.clients, f.lines, f.plainRun);
    const double total = double(f.clients) * f.lines;
    const auto rate = [&](const auto &r) { return total / med(r, "seconds"); };
    const double ours = rate(runs.offscreen), plain = rate(runs.reference);
    Row perSecond = figure(runs, "16 TLS ingest, " + flood, "lines per second (reference: plain TCP)",
                           [&](const auto &r) { return count(rate(r)); });
    against(perSecond, count(plain), ours, plain);
    perSecond.target = "≥ 0.5 × plain";
    perSecond.verdict = verdict(ours >= 0.5 * plain);
    b.rows.push_back(perSecond);
    std::string ncatCheck;
    const double ncat = median(ncatSslSeconds(b, f, ncatCheck));
    Row time = figure(runs, "", "time until all in the logs (reference: ncat --ssl -l -k)",
                      [](const auto &r) { return with(med(r, "seconds"), 2, " s"); });
    b.rows.push_back(against(time, with(ncat, 2, " s"), med(runs.offscreen, "seconds"), ncat));
    Row whole = checkRow(runs, "every line whole, once, in order");
    whole.reference = !b.ncat ? "-" : ncatCheck == "ok" ? "yes" : "no: " + ncatCheck;
    b.rows.push_back(whole);
}

void tlsRows(Bench &b)
{
    tlsRow(b, {"tls-ingest", "ingest", b.size(ingestClients), b.size(ingestLines), lineBytes});
    tlsRow(b, {"tls-wide", "wide", wideClients, b.size(wideLines), wideLineBytes});
}

// Listens in TLS as File > TLS does, with a certificate made for the run.
int tlsFlood(TForm1 &form, int clients, int lines, int bytes)
{
    QTemporaryDir folder;
    tls::Credentials credentials;
    std::string error;
    if (!folder.isValid() || !tls::KeepSelfSigned(folder.path().toStdString(), credentials, error)) {
        std::cerr << error << std::endl;
        return 1;
    }
    form.menus.tls->use(true, credentials, nullptr);
    return flood(form, clients, lines, false, false, bytes, true);
}

const Registered tlsScenario{{
    .number = 16,
    .name = "tls",
    .rows = tlsRows,
    .runs = {{.name = "tls-ingest",
              .run = [](TForm1 &form, int clients, int lines) { return tlsFlood(form, clients, lines, lineBytes); }},
             {.name = "tls-wide",
              .run = [](TForm1 &form, int clients, int lines) { return tlsFlood(form, clients, lines, wideLineBytes); }}},
}};

}  // namespace

}  // namespace bench
