// Reading bit fields from bytes in memory, most significant bit first, with
// peeks, sign extension, little-endian fields, floats, alignment and code
// search. The writing half of the interface is refused.
#pragma once

#include <string>

#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

class LANBASE_API IBitstream {
public:
    virtual unsigned int nextbits(int n) = 0;
    virtual int snextbits(int n) = 0;
    virtual unsigned int getbits(int n) = 0;
    virtual int sgetbits(int n) = 0;
    virtual float nextfloat() = 0;
    virtual float getfloat() = 0;
    virtual double nextdouble() = 0;
    virtual double getdouble() = 0;
    virtual long double nextldouble() = 0;
    virtual long double getldouble() = 0;
    virtual void putbits(unsigned int value, int n) = 0;
    virtual void putfloat(float value) = 0;
    virtual void putdouble(double value) = 0;
    virtual void putldouble(long double value) = 0;
    virtual unsigned int little_nextbits(int n) = 0;
    virtual int little_snextbits(int n) = 0;
    virtual unsigned int little_getbits(int n) = 0;
    virtual int little_sgetbits(int n) = 0;
    virtual float little_nextfloat() = 0;
    virtual float little_getfloat() = 0;
    virtual double little_nextdouble() = 0;
    virtual double little_getdouble() = 0;
    virtual long double little_nextldouble() = 0;
    virtual long double little_getldouble() = 0;
    virtual void little_putbits(unsigned int value, int n) = 0;
    virtual void little_putfloat(float value) = 0;
    virtual void little_putdouble(double value) = 0;
    virtual void little_putldouble(long double value) = 0;
    virtual void skipbits(int n) = 0;
    virtual int align(int n) = 0;
    virtual unsigned int next(int n, bool bigEndian, bool isSigned, int alignment) = 0;
    virtual unsigned int nextcode(unsigned int code, int n, int step) = 0;
    virtual unsigned int getpos() = 0;

protected:
    ~IBitstream() = default;
};

namespace QRN8 {
namespace Utility {

class LANBASE_API BitStreamReader : public IBitstream {
public:
    struct Error {
        explicit Error(int c) : code(c) {}
        int code;
    };
    struct EndOfData : Error {
        EndOfData() : Error(1) {}
    };
    struct InvalidAlignment : Error {
        InvalidAlignment() : Error(2) {}
    };
    struct WriteFailed : Error {
        WriteFailed() : Error(4) {}
    };

    // The bytes must outlive the reader.
    explicit BitStreamReader(const boost::iterator_range<const char*>& bytes);

    static std::string err2msg(int code);

    unsigned int nextbits(int n) override;
    int snextbits(int n) override;
    unsigned int getbits(int n) override;
    int sgetbits(int n) override;
    float nextfloat() override;
    float getfloat() override;
    double nextdouble() override;
    double getdouble() override;
    long double nextldouble() override { return nextdouble(); }
    long double getldouble() override { return getdouble(); }
    void putbits(unsigned int, int) override { throw WriteFailed(); }
    void putfloat(float) override { throw WriteFailed(); }
    void putdouble(double) override { throw WriteFailed(); }
    void putldouble(long double) override { throw WriteFailed(); }
    unsigned int little_nextbits(int n) override;
    int little_snextbits(int n) override;
    unsigned int little_getbits(int n) override;
    int little_sgetbits(int n) override;
    float little_nextfloat() override;
    float little_getfloat() override;
    double little_nextdouble() override;
    double little_getdouble() override;
    long double little_nextldouble() override { return little_nextdouble(); }
    long double little_getldouble() override { return little_getdouble(); }
    void little_putbits(unsigned int, int) override { throw WriteFailed(); }
    void little_putfloat(float) override { throw WriteFailed(); }
    void little_putdouble(double) override { throw WriteFailed(); }
    void little_putldouble(long double) override { throw WriteFailed(); }
    void skipbits(int n) override;
    int align(int n) override;
    unsigned int next(int n, bool bigEndian, bool isSigned, int alignment) override;
    unsigned int nextcode(unsigned int code, int n, int step) override;
    unsigned int getpos() override { return position; }
    bool atend() { return getpos() >= static_cast<unsigned int>(length) * 8u; }

private:
    void check(int n) const;
    static int extend(unsigned int value, int n);

    const char* data;
    int length;
    int readBit;
    unsigned int position;
};

} // namespace Utility
} // namespace QRN8
