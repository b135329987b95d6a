#include "geophysics/WmmCoefficientFile.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace SpacialReferencing {

namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool toNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool toInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool isTerminator(std::string_view field) {
  return field.size() >= 4 && field.find_first_not_of('9') == std::string_view::npos;
}

}  // namespace

std::optional<WmmCoefficients> parseWmmCoefficientFile(std::string_view text, std::string* error) {
  WmmCoefficients model;
  std::array<bool, kWmmTerms> seen{};
  int lineNumber = 0;
  bool header = false, closed = false;
  while (!text.empty() && !closed) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    const auto f = fields(line);
    if (f.empty()) continue;
    if (!header) {
      if (f.size() < 2 || !toNumber(f[0], model.epoch)) {
        fail(error, lineNumber, "expected the epoch and the model name");
        return std::nullopt;
      }
      model.name = std::string(f[1]);
      header = true;
      continue;
    }
    if (isTerminator(f[0])) {
      closed = true;
      break;
    }
    int n = 0, m = 0;
    double g = 0, h = 0, gRate = 0, hRate = 0;
    if (f.size() != 6 || !toInt(f[0], n) || !toInt(f[1], m) || !toNumber(f[2], g) || !toNumber(f[3], h) ||
        !toNumber(f[4], gRate) || !toNumber(f[5], hRate)) {
      fail(error, lineNumber, "expected n m g h g-rate h-rate");
      return std::nullopt;
    }
    if (n < 1 || n > kWmmDegree || m < 0 || m > n) {
      fail(error, lineNumber, "degree or order out of range");
      return std::nullopt;
    }
    if (m == 0 && (h != 0 || hRate != 0)) {
      fail(error, lineNumber, "h of order 0 must be 0");
      return std::nullopt;
    }
    const int k = wmmIndex(n, m);
    if (seen[k]) {
      fail(error, lineNumber, "degree and order repeated");
      return std::nullopt;
    }
    seen[k] = true;
    model.g[k] = g;
    model.h[k] = h;
    model.gRate[k] = gRate;
    model.hRate[k] = hRate;
  }
  if (!header) {
    fail(error, lineNumber == 0 ? 1 : lineNumber, "no header line");
    return std::nullopt;
  }
  if (!closed) {
    fail(error, lineNumber, "the closing line of 9s is missing");
    return std::nullopt;
  }
  for (int n = 1; n <= kWmmDegree; ++n)
    for (int m = 0; m <= n; ++m)
      if (!seen[wmmIndex(n, m)]) {
        fail(error, lineNumber,
             "coefficients of degree " + std::to_string(n) + " order " + std::to_string(m) + " missing");
        return std::nullopt;
      }
  return model;
}

void wmmTablesFromCoefficients(const WmmCoefficients& model, std::array<double, kWmmTableSize>& mainField,
                               std::array<double, kWmmTableSize>& secularVariation) {
  int i = 0;
  for (int n = 1; n <= kWmmDegree; ++n) {
    mainField[i] = model.g[wmmIndex(n, 0)];
    secularVariation[i++] = model.gRate[wmmIndex(n, 0)];
    for (int m = 1; m <= n; ++m) {
      mainField[i] = model.g[wmmIndex(n, m)];
      secularVariation[i++] = model.gRate[wmmIndex(n, m)];
      mainField[i] = model.h[wmmIndex(n, m)];
      secularVariation[i++] = model.hRate[wmmIndex(n, m)];
    }
  }
}

}  // namespace SpacialReferencing
