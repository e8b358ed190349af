/* The floor the exports are measured against: a plain C program that reads the same data
 * file and writes the same bytes as the CSV export (the records file), the EDF+ export
 * (through EDFlib, as the export does) and the summary's JSON. The few events the
 * program's replay finds (body-motion holds, counted BD falls, the EDF+ annotations and
 * layout, the start time) come precomputed in a small text file, so the floor is the
 * cost of reading the records and writing their bytes, nothing more.
 *
 *   export_floor csv|edf|summary DATA.kvd EVENTS OUT
 *
 * EVENTS, one item a line: "T y m d H M S ms" (the start; "T -" for none), "R record_ms
 * annotation_signals samples", "H first last start_ms end_ms" (a hold over entries
 * first..last), "F entry steps count_text" (a counted fall), "A onset_ms duration_ms text"
 * (an EDF+ annotation; duration -1 for none), "N name" (the session's file name). */
#include <edflib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAXEV 200000
static long long hf[MAXEV], hl[MAXEV], hs[MAXEV], he[MAXEV], fe[MAXEV], fs[MAXEV];
static char fc[MAXEV][16];
static int nh, nf, T[7], tset, recMs = 1000, annSig = 1;
static long long samples;
static char name[256];
static FILE* ev;

static char* num(char* p, uint64_t v, int digits) /* v with at least `digits` digits */
{
    char b[24];
    int n = 0;
    do { b[n++] = (char)('0' + v % 10); v /= 10; } while (v || n < digits);
    while (n) *p++ = b[--n];
    return p;
}
static char* fixed(char* p, int64_t u, int dec, uint64_t scale)
{
    if (u < 0) { *p++ = '-'; u = -u; }
    p = num(p, (uint64_t)u / scale, 1);
    *p++ = '.';
    return num(p, (uint64_t)u % scale, dec);
}
static int64_t fdiv(int64_t a, int64_t b) { int64_t q = a / b; return (a % b && (a < 0) != (b < 0)) ? q - 1 : q; }
static char* dial(char* p, int32_t reading)
{
    int64_t n = ((int64_t)reading + 4995) * 5;
    return fixed(p, n >= 0 ? fdiv(2 * n + 512, 1024) : -fdiv(-2 * n + 512, 1024), 2, 100);
}

static FILE* in;
static unsigned char blk[12 << 12];
static size_t blen, bat;
static int next(int32_t* reading, int32_t* t) /* the next record after record 1 */
{
    if (bat + 12 > blen) {
        memmove(blk, blk + bat, blen - bat);
        blen -= bat, bat = 0;
        blen += fread(blk + blen, 1, sizeof blk - blen, in);
        if (blen < 12) return 0;
    }
    const unsigned char* u = blk + bat;
    *reading = (int32_t)(u[0] | u[1] << 8 | u[2] << 16 | (uint32_t)u[3] << 24);
    *t = (int32_t)(u[4] | u[5] << 8 | u[6] << 16 | (uint32_t)u[7] << 24);
    bat += 12;
    return 1;
}

static int csv(FILE* out)
{
    static char buf[1 << 16];
    char* p = buf;
    int h = 0, f = 0;
    int32_t r, t;
    const char* count = "0.0";
    fputs("record,time_s,time_mm_ss,reading_counts,dial,held,link_loss,bd_fall_dial,bd_count,marker\r\n", out);
    for (long long e = 0; next(&r, &t); ++e) {
        while (h < nh && hl[h] < e) ++h;
        int steps = 0;
        if (f < nf && fe[f] == e) steps = (int)fs[f], count = fc[f], ++f;
        uint64_t ms = (uint64_t)(t < 0 ? -(int64_t)t : t);
        p = num(p, (uint64_t)e + 1, 1), *p++ = ',';
        p = fixed(p, t, 3, 1000), *p++ = ',';
        if (t < 0) *p++ = '-';
        p = num(p, ms / 60000, 2), *p++ = ':', p = num(p, ms / 1000 % 60, 2), *p++ = '.', p = num(p, ms % 1000, 3);
        *p++ = ',';
        if (r < 0) *p++ = '-';
        p = num(p, (uint64_t)(r < 0 ? -(int64_t)r : r), 1), *p++ = ',';
        p = dial(p, r), *p++ = ',';
        *p++ = h < nh && hf[h] <= e ? '1' : '0', *p++ = ',', *p++ = r == 0 ? '1' : '0', *p++ = ',';
        p = fixed(p, steps * 25, 3, 1000), *p++ = ',';
        for (const char* c = count; *c;) *p++ = *c++;
        *p++ = ',', *p++ = '\r', *p++ = '\n';
        if (p - buf > (long)sizeof buf - 256) fwrite(buf, 1, (size_t)(p - buf), out), p = buf;
    }
    return fwrite(buf, 1, (size_t)(p - buf), out) == (size_t)(p - buf) ? 0 : 1;
}

static int edf(const char* path)
{
    int h = edfopen_file_writeonly(path, EDFLIB_FILETYPE_EDFPLUS, 1), per = recMs / 20;
    if (h < 0) return 1;
    edf_set_samplefrequency(h, 0, per), edf_set_digital_minimum(h, 0, -32768), edf_set_digital_maximum(h, 0, 32767);
    edf_set_physical_minimum(h, 0, 4995.0 / 10240.0), edf_set_physical_maximum(h, 0, (65535 + 4995.0) / 10240.0);
    edf_set_label(h, 0, "Dial"), edf_set_physical_dimension(h, 0, "dial"), edf_set_number_of_annotation_signals(h, annSig);
    if (recMs != 1000) edf_set_datarecord_duration(h, recMs * 100);
    if (tset) edf_set_startdatetime(h, T[0], T[1], T[2], T[3], T[4], T[5]), edf_set_subsecond_starttime(h, T[6] * 10000);
    else edf_set_startdatetime(h, 1985, 1, 1, 0, 0, 0);
    short block[64], value = -32768, v;
    long long k = 0, latest = 0;
    int fill = 0, any = 0;
    int32_t r, t;
    for (int more = 1; k < samples;) { /* each sample holds the reading standing at its time */
        long long until = 0x7fffffffffffffffLL;
        short with = value;
        more = more && next(&r, &t);
        if (more) {
            v = (short)(r - 32768);
            int fills = !any || t > latest;
            if (fills) until = t, with = any ? value : v, latest = t;
            value = v, any = 1;
            if (!fills) continue;
        }
        for (; k < samples && k * 20 < until; ++k) {
            block[fill++] = with;
            if (fill == per) edf_blockwrite_digital_short_samples(h, block), fill = 0;
        }
    }
    char line[512];
    rewind(ev);
    while (fgets(line, sizeof line, ev)) {
        long long on, dur;
        int n;
        if (line[0] == 'A' && sscanf(line, "A %lld %lld %n", &on, &dur, &n) == 2) {
            line[strcspn(line, "\n")] = 0;
            edfwrite_annotation_utf8(h, on * 10, dur < 0 ? -1 : dur * 10, line + n);
        }
    }
    return edfclose_file(h) == 0 ? 0 : 1;
}

static int summary(FILE* out)
{
    int32_t r, t, lo = 0, hi = 0;
    long long n = 0, dialN = 0, sum = 0, latest = 0, losses = 0, lossMs = 0, gaps = 0, gapMs = 0, holdMs = 0;
    int prevZero = 0;
    long long lossStart = 0;
    while (next(&r, &t)) {
        long long end = latest;
        if (n == 0 && t >= 200) ++gaps, gapMs += t;
        if (n > 0 && t > latest) end = t - latest >= 200 ? (++gaps, gapMs += t - latest - 20, latest + 20) : t;
        if (prevZero && r != 0) lossMs += (end > lossStart ? end : lossStart) - lossStart;
        if (n == 0 || t > latest) latest = t;
        if (r == 0) {
            if (!prevZero) ++losses, lossStart = t;
        } else {
            lo = dialN == 0 || r < lo ? r : lo, hi = dialN == 0 || r > hi ? r : hi, sum += r, ++dialN;
        }
        prevZero = r == 0, ++n;
    }
    if (prevZero) lossMs += (latest + 20 > lossStart ? latest + 20 : lossStart) - lossStart;
    for (int i = 0; i < nh; ++i) holdMs += he[i] - hs[i];
    char b[1024], *p = b;
    p += sprintf(p, "{\"session\":\"%s\",\"duration_s\":", name), p = fixed(p, n ? latest + 20 : 0, 3, 1000);
    p += sprintf(p, ",\"readings\":%lld,\"dial_min\":", n), p = dial(p, lo), p += sprintf(p, ",\"dial_max\":"), p = dial(p, hi);
    p += sprintf(p, ",\"dial_mean\":%.3f,\"bd_falls\":%d,\"bd_count\":%s,\"body_motion_holds\":%d,\"body_motion_hold_s\":",
                 ((double)sum / (double)dialN + 4995.0) / 10240.0, nf, nf ? fc[nf - 1] : "0.0", nh);
    p = fixed(p, holdMs, 3, 1000), p += sprintf(p, ",\"link_losses\":%lld,\"link_loss_s\":", losses);
    p = fixed(p, lossMs, 3, 1000), p += sprintf(p, ",\"gaps\":%lld,\"gap_s\":", gaps), p = fixed(p, gapMs, 3, 1000);
    p += sprintf(p, ",\"markers\":0,\"left_over_bytes\":0,\"records_left_out\":0}\n");
    return fwrite(b, 1, (size_t)(p - b), out) == (size_t)(p - b) ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc != 5 || !(in = fopen(argv[2], "rb")) || !(ev = fopen(argv[3], "r"))) return 2;
    char line[512];
    while (fgets(line, sizeof line, ev)) {
        if (line[0] == 'T') tset = sscanf(line, "T %d %d %d %d %d %d %d", T, T + 1, T + 2, T + 3, T + 4, T + 5, T + 6) == 7;
        if (line[0] == 'R') sscanf(line, "R %d %d %lld", &recMs, &annSig, &samples);
        if (line[0] == 'H' && nh < MAXEV) sscanf(line, "H %lld %lld %lld %lld", hf + nh, hl + nh, hs + nh, he + nh), ++nh;
        if (line[0] == 'F' && nf < MAXEV) sscanf(line, "F %lld %lld %15s", fe + nf, fs + nf, fc[nf]), ++nf;
        if (line[0] == 'N') sscanf(line, "N %255[^\n]", name);
    }
    if (fread(line, 1, 12, in) != 12) return 2; /* record 1 holds no reading */
    if (!strcmp(argv[1], "edf")) return edf(argv[4]);
    FILE* out = fopen(argv[4], "wb");
    if (!out) return 2;
    int rc = !strcmp(argv[1], "csv") ? csv(out) : !strcmp(argv[1], "summary") ? summary(out) : 2;
    return fclose(out) == 0 ? rc : 1;
}
