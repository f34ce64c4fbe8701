// The spectrum view with the main window's axes and grid.
import Pelorin.Panels
import QtQuick

SpectrumView {
    minDB: -60
    maxDB: 6
    gridFrequencies: [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
    gridDBValues: [-60, -40, -20, 0]
}
