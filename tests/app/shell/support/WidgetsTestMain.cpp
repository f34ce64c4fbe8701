// main() of a test program whose tests share one QApplication.
#include <QApplication>

#include "QtTestMain.h"

PELORIN_QT_TEST_MAIN_DEFINITION(QApplication)
