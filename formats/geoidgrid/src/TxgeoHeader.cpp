#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "geoidgrid/GeoidGrid.h"

namespace geoidgrid {
namespace {

template <class T>
void put(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
template <class T>
T get(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::array<std::uint8_t, kTxgeoHeaderSize> TxgeoHeader::Serialize() const {
    std::array<std::uint8_t, kTxgeoHeaderSize> b{};
    std::memcpy(&b[0], Magic, 5);
    std::memcpy(&b[5], Version, 3);
    put<std::uint16_t>(&b[8], HeaderSize);
    std::memcpy(&b[10], Name, 16);
    std::memcpy(&b[26], Region, 30);
    std::memcpy(&b[56], DatumText, 10);
    const double d[] = {X0, Y0, X1, Y1, DX, DY};
    for (std::size_t i = 0; i < 6; ++i) put<double>(&b[66 + 8 * i], d[i]);
    const std::int32_t n[] = {Columns, Rows, One122, One126, Columns130, Rows134, SampleType, CoordKind, One146};
    for (std::size_t i = 0; i < 9; ++i) put<std::int32_t>(&b[114 + 4 * i], n[i]);
    put<double>(&b[150], Zero150);
    put<double>(&b[158], Scale);
    put<double>(&b[166], Offset);
    put<std::int32_t>(&b[174], ValueSize);
    return b;
}

TxgeoHeader TxgeoHeader::Parse(const std::uint8_t* b) {
    TxgeoHeader h;
    std::memcpy(h.Magic, &b[0], 5);
    std::memcpy(h.Version, &b[5], 3);
    h.HeaderSize = get<std::uint16_t>(&b[8]);
    std::memcpy(h.Name, &b[10], 16);
    std::memcpy(h.Region, &b[26], 30);
    std::memcpy(h.DatumText, &b[56], 10);
    double* d[] = {&h.X0, &h.Y0, &h.X1, &h.Y1, &h.DX, &h.DY};
    for (std::size_t i = 0; i < 6; ++i) *d[i] = get<double>(&b[66 + 8 * i]);
    std::int32_t* n[] = {&h.Columns, &h.Rows,       &h.One122,    &h.One126, &h.Columns130,
                         &h.Rows134, &h.SampleType, &h.CoordKind, &h.One146};
    for (std::size_t i = 0; i < 9; ++i) *n[i] = get<std::int32_t>(&b[114 + 4 * i]);
    h.Zero150 = get<double>(&b[150]);
    h.Scale = get<double>(&b[158]);
    h.Offset = get<double>(&b[166]);
    h.ValueSize = get<std::int32_t>(&b[174]);
    return h;
}

TxgeoHeader TxgeoHeader::ParseTulgr(const std::uint8_t* b) {
    TxgeoHeader h;
    h.HeaderSize = get<std::uint16_t>(&b[6]);
    std::memcpy(h.Name, &b[8], 16);
    std::memcpy(h.Region, &b[24], 30);
    std::memcpy(h.DatumText, &b[54], 10);
    h.X0 = get<double>(&b[72]);
    h.Y0 = get<double>(&b[80]);
    h.X1 = get<double>(&b[96]);
    h.Y1 = get<double>(&b[104]);
    h.DX = get<double>(&b[120]);
    h.DY = get<double>(&b[128]);
    std::int32_t* n[] = {&h.Columns, &h.Rows, &h.One122, &h.One126, &h.Columns130, &h.Rows134};
    for (std::size_t i = 0; i < 6; ++i) *n[i] = get<std::int32_t>(&b[136 + 4 * i]);
    h.SampleType = b[160];
    h.CoordKind = 2;
    h.One146 = 1;
    h.Zero150 = 0;
    h.Scale = get<double>(&b[161]);
    h.Offset = get<double>(&b[169]);
    h.ValueSize = get<std::int32_t>(&b[177]);
    return h;
}

std::string TxgeoHeader::GridName() const {
    std::string s(Name, strnlen(Name, sizeof Name));
    while (!s.empty() && (s.back() == ' ')) s.pop_back();
    return s;
}

void TxgeoHeader::SetDimensions(std::int32_t columns, std::int32_t rows) {
    Columns = Columns130 = columns;
    Rows = Rows134 = rows;
    One122 = One126 = 1;
    SampleType = kSampleFloat32;
    Scale = 1.0;
    Offset = 0.0;
    ValueSize = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{columns} * rows * 4, INT32_MAX));
    FormatRegion();
}

void TxgeoHeader::FormatRegion() {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%2.0f : %2.0f N & %3.0f : %3.0f E", Y0, Y1, X0, X1);
    std::memset(Region, 0, sizeof Region);
    std::memcpy(Region, buf, std::min(sizeof Region, std::strlen(buf)));
}

}  // namespace geoidgrid
