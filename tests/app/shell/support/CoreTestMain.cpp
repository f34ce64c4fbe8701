// main() of a test program whose tests share one QCoreApplication.
#include <QCoreApplication>

#include "QtTestMain.h"

PELORIN_QT_TEST_MAIN_DEFINITION(QCoreApplication)
