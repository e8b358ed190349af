// Writes the template sound file the recorder opens before it records: a valid WAV
// of one second of silence, 22050 Hz, 16-bit, mono PCM.
// Usage: kv-make-template <output path>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

void put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void putId(std::vector<unsigned char>& b, const char* id) { b.insert(b.end(), id, id + 4); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    const uint32_t rate = 22050;
    const uint16_t channels = 1, bits = 16;
    const uint16_t blockAlign = channels * bits / 8;
    const uint32_t dataSize = rate * blockAlign;  // one second

    std::vector<unsigned char> b;
    putId(b, "RIFF");
    put32(b, 36 + dataSize);
    putId(b, "WAVE");
    putId(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * blockAlign);
    put16(b, blockAlign);
    put16(b, bits);
    putId(b, "data");
    put32(b, dataSize);
    b.resize(b.size() + dataSize, 0);  // silence

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
