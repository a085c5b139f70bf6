/*
 * Builds complete PCM wave files in memory, so tests can play a known sound and compare the result
 * with the bare samples. The header is put in front of the tone, with sizes derived from it.
 */
#pragma once
// Wave files made by the tests: a tone in any PCM layout.
#include <cmath>
#include <cstdint>
#include <string>

namespace zevtest::sound {

// Low byte first on any host: 0x1234 becomes 34 12.
inline void append16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void append32(std::string& s, uint32_t v) {
  append16(s, static_cast<uint16_t>(v));
  append16(s, static_cast<uint16_t>(v >> 16));
}

// The samples alone: a 440 Hz tone (660 Hz on the right), every frame
// non-silent.
inline std::string toneSamples(uint16_t bits, uint16_t channels, uint32_t rate, uint32_t frames) {
  const uint32_t bytes = bits < 8 ? 1 : bits / 8;
  std::string s;
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      const double v = 0.5 * std::sin(2 * M_PI * (c ? 660 : 440) * i / rate + 0.3);
      const int32_t q = static_cast<int32_t>(v * 30000) | 1;  // never zero
      // Eight-bit samples are unsigned around 128; here they stay between 70 and 186.
      if (bytes == 1) {
        s += static_cast<char>(128 + q / 256);
      } else {
        // Moves the 16-bit value to the top of a wider sample, by 8 bits for 24.
        const uint32_t u = static_cast<uint32_t>(q) << (8 * (bytes - 2));
        for (uint32_t b = 0; b < bytes; ++b) s += static_cast<char>(u >> (8 * b));
      }
    }
  }
  return s;
}

inline std::string waveBytes(uint16_t bits, uint16_t channels, uint32_t rate, uint32_t frames) {
  const uint32_t bytes = bits < 8 ? 1 : bits / 8;
  const std::string data = toneSamples(bits, channels, rate, frames);
  std::string w = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 of header less 8 is 36.
  append32(w, static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  append32(w, 16);
  append16(w, 1);
  append16(w, channels);
  append32(w, rate);
  append32(w, rate * channels * bytes);
  append16(w, static_cast<uint16_t>(channels * bytes));
  append16(w, bits);
  w += "data";
  append32(w, static_cast<uint32_t>(data.size()));
  return w + data;
}

}  // namespace zevtest::sound
