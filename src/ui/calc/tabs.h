#pragma once
// The tab pages of the calculators screen, one maker per tab.
#include <string>

#include "ui/calc/tab_page.h"

namespace ui::calc {

// Shows a view's cards in a slot and its note as the page's closing note.
void showView(TabPage *page, CardStack *slot, const ::calc::view::View &v, LineStyle lines = LineStyle::pins);
// The asset folder of the running application.
std::string assetsDir(const QWidget *w);

TabPage *uartTab(QWidget *parent);
TabPage *timerTab(QWidget *parent);
TabPage *pwmTab(QWidget *parent);
TabPage *adcTab(QWidget *parent);
TabPage *clockTab(QWidget *parent);
TabPage *busTab(QWidget *parent);
TabPage *gpioTab(QWidget *parent);
TabPage *regTab(QWidget *parent);
TabPage *rtcTab(QWidget *parent);

TabPage *mcuTab(QWidget *parent);
TabPage *faultTab(QWidget *parent);
TabPage *schedTab(QWidget *parent);
TabPage *batteryTab(QWidget *parent);
TabPage *dividerTab(QWidget *parent);
TabPage *rcTab(QWidget *parent);
TabPage *resistorTab(QWidget *parent);
TabPage *pullupTab(QWidget *parent);
TabPage *iwdgTab(QWidget *parent);
TabPage *ldoTab(QWidget *parent);
TabPage *xtalTab(QWidget *parent);

TabPage *bitsTab(QWidget *parent);
TabPage *sysTickTab(QWidget *parent);
TabPage *canTab(QWidget *parent);
TabPage *loraTab(QWidget *parent);
TabPage *floatTab(QWidget *parent);
TabPage *crcTab(QWidget *parent);
TabPage *i2cAddrTab(QWidget *parent);

}  // namespace ui::calc
