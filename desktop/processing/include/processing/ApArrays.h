// One-based real vectors and matrices of the least-squares fits (raster
// georeferencing, transformation fits). Get and Set check their indexes and
// raise std::out_of_range outside 1..n: a wrong index is a program error
// that must not read or write beside the storage.
#pragma once

#include <memory>
#include <vector>

namespace qvx {

class TApArray {
public:
    virtual ~TApArray() = default;
};

class TAp1DArray : public TApArray {
public:
    virtual std::unique_ptr<TAp1DArray> Clone() const = 0;
    virtual void SetLength(int n) = 0;
    virtual double Get(int i) const = 0;
    virtual void Set(int i, double value) = 0;
};

class TAp2DArray : public TApArray {
public:
    virtual std::unique_ptr<TAp2DArray> Clone() const = 0;
    virtual void SetLength(int rows, int columns) = 0;
    virtual double Get(int row, int column) const = 0;
    virtual void Set(int row, int column, double value) = 0;
};

class TReal1DArray : public TAp1DArray {
public:
    explicit TReal1DArray(int n = 0) { SetLength(n); }
    TReal1DArray(const TReal1DArray& other) = default;
    TReal1DArray& operator=(const TReal1DArray& other) = default;

    std::unique_ptr<TAp1DArray> Clone() const override { return std::make_unique<TReal1DArray>(*this); }
    // Keeps the values the new length covers; new places are 0.
    void SetLength(int n) override;
    double Get(int i) const override;
    void Set(int i, double value) override;
    int Length() const { return static_cast<int>(v_.size()); }

private:
    std::vector<double> v_;
};

class TReal2DArray : public TAp2DArray {};

class TReal2DArrayMod : public TReal2DArray {
public:
    TReal2DArrayMod(int rows = 0, int columns = 0) { SetLength(rows, columns); }
    TReal2DArrayMod(const TReal2DArrayMod& other) = default;
    TReal2DArrayMod& operator=(const TReal2DArrayMod& other) = default;

    std::unique_ptr<TAp2DArray> Clone() const override { return std::make_unique<TReal2DArrayMod>(*this); }
    void SetLength(int rows, int columns) override;
    double Get(int row, int column) const override;
    void Set(int row, int column, double value) override;
    int Rows() const { return static_cast<int>(v_.size()); }
    int Columns() const { return columns_; }

private:
    std::vector<std::vector<double>> v_;
    int columns_ = 0;
};

}  // namespace qvx
