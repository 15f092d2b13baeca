/*
 * Reads little-endian numbers from a byte view, whatever the byte order of the machine. u16, u32
 * and f64 are short forms of littleEndianAt and share its precondition.
 */
#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include <bit>
#include <type_traits>

namespace lumacard::readers {

// A number stored little-endian at `at` of bytes; the caller has checked that it fits.
template <typename T> T littleEndianAt(QByteArrayView bytes, qsizetype at = 0)
{
    // Floating-point values are put in order as integers of the same size, then taken over bit for
    // bit.
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(qFromLittleEndian<quint32>(bytes.data() + at));
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(qFromLittleEndian<quint64>(bytes.data() + at));
    else
        return qFromLittleEndian<T>(bytes.data() + at);
}

inline quint16 u16(QByteArrayView bytes, qsizetype at)
{
    return littleEndianAt<quint16>(bytes, at);
}

inline quint32 u32(QByteArrayView bytes, qsizetype at)
{
    return littleEndianAt<quint32>(bytes, at);
}

inline double f64(QByteArrayView bytes, qsizetype at)
{
    return littleEndianAt<double>(bytes, at);
}

} // namespace lumacard::readers
