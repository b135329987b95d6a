// The map legend: a small window that explains the symbols of the project
// objects (site, stop, reference-point and recordset kinds, adjustment
// network, solutions, vectors, GNSS stations, events). One window at a time.
#pragma once

#include "MLangForm.h"

#include <QImage>
#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TXNV_LayerProps;

class TMapLegend : public TQVX_MLang_Form {
    Q_OBJECT
public:
    struct Entry {
        std::string Text;
        // A picture, a layer style (its sample), or neither for a heading.
        QImage Picture;
        const TXNV_LayerProps* Style = nullptr;
        bool IsHeading = false;
        bool Heading() const { return IsHeading; }
    };

    // The style of a project list kind (3 recordsets, 4 network, 5
    // solutions, 6 vectors, 7 trajectories); null when none.
    using StyleOfKind = std::function<const TXNV_LayerProps*(int kind)>;

    // The window, made when there is none; shown and raised.
    static TMapLegend* ShowLegend(QWidget* owner, StyleOfKind styles);
    static TMapLegend* Current();
    ~TMapLegend() override;

    void BuildEntries();
    const std::vector<Entry>& Entries() const { return entries_; }
    void WndProc(const platform::WindowMessage& message) override;

    QListWidget* lbVectors;
    // Raises the main window's Legend button when the window closes.
    std::function<void()> Closed;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TMapLegend(QWidget* owner, StyleOfKind styles);
    StyleOfKind styles_;
    std::vector<Entry> entries_;
};

}  // namespace qvx
