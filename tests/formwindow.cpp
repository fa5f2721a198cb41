#include "formwindow.h"

#include "display.h"
#include "fixtures.h"
#include "net.h"
#include "nettesting.h"

#include <QtTest>

namespace support {

ShownForm::ShownForm(bool active)
{
    net::Start();
    usesBefore = net::OpenUses();
    form.show();
    if (!active)
        return;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

ShownForm::~ShownForm()
{
    // A window closed by the test writes no more lines.
    QVERIFY(EndListeners(*form.Memo3, usesBefore, form.isVisible()));
    display::BeginClosing();
}

}  // namespace support
