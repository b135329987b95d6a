// The embeddable coordinate entry frame: a title above latitude, longitude
// (decimal degrees) and height (metres) of the coordinate system it is set
// to. Only geographic entry exists so far; the system, zone and datum lists
// are not offered.
#pragma once

#include "MLangForm.h"

#include <cstdint>

class QDoubleSpinBox;
class QGroupBox;

namespace qvx {

class TXNV_Database;

class TQVX_CoordinatesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_CoordinatesForm(TXNV_Database* database, QWidget* parent = nullptr);

    void SetCoordSys(int32_t coordSysID) { CoordSysID = coordSysID; }
    void SetTitle(const QString& text);
    void SetLatitude(double degrees);
    void SetLongitude(double degrees);
    void SetHeight(double metres);
    double Latitude() const;
    double Longitude() const;
    double Height() const;
    // Page control, lists and labels; edits in the given colour.
    void SetControlsEnabled(bool enabled, const QColor& editColor);
    // The coordinate system and datum take this database from now on.
    void SetDatabase(TXNV_Database* database) { Database = database; }

    TXNV_Database* Database;
    int32_t CoordSysID = 0;
    QGroupBox* gbTitle;
    QDoubleSpinBox* edLatitude;
    QDoubleSpinBox* edLongitude;
    QDoubleSpinBox* edHeight;

signals:
    void Changed();
};

}  // namespace qvx
