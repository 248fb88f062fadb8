#include "ui/widgets/settings_sheet.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/numtext.h"
#include "l10n/config.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/services/links.h"
#include "ui/widgets/with_close_button.h"

namespace ui::widgets {
namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

QLabel *label(QWidget *parent, const char *role = nullptr) {
  auto *l = new QLabel(parent);
  l->setWordWrap(true);
  if (role) l->setProperty("role", role);
  return l;
}

QFrame *divider(QWidget *parent) {
  auto *d = new QFrame(parent);
  d->setProperty("kit", "divider");
  return d;
}

}  // namespace

AboutRow::AboutRow(QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  label_ = label(this, "secondary");
  value_ = new QLabel(this);
  value_->setProperty("role", "value");
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(label_, 1);
  row->addWidget(value_, 0, Qt::AlignRight);
}

void AboutRow::set(const QString &l, const QString &v) {
  label_->setText(l);
  value_->setText(v);
}
QString AboutRow::labelText() const { return label_->text(); }
QString AboutRow::valueText() const { return value_->text(); }

SettingsSheet::SettingsSheet(content::Repository &repo, QWidget *parent) : QWidget(parent), repo_(repo) {
  setObjectName("settingsSheet");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(24, 0, 24, 24);
  col->setSpacing(8);
  AppState *st = App::instance();

  appearance_ = label(this, "heading");
  col->addWidget(appearance_);
  langLabel_ = label(this);
  col->addWidget(langLabel_);
  lang_ = new kit::SegmentedButton({"Русский", "English"}, this);
  lang_->setObjectName("langChoice");
  connect(lang_, &kit::SegmentedButton::selected, this, [this](int i) {
    saved(App::of(this).setLang(i == 1 ? Lang::en : Lang::ru));
    refresh();
  });
  col->addWidget(lang_);
  langNote_ = label(this, "small");
  col->addWidget(langNote_);

  parallel_ = new kit::SwitchRow(QString(), QString(), this);
  parallel_->layout()->setContentsMargins(0, 4, 0, 4);
  connect(parallel_, &kit::SwitchRow::toggled, this, [this](bool on) {
    saved(App::of(this).setParallel(on));
    refresh();
  });
  col->addWidget(parallel_);

  themeLabel_ = label(this);
  col->addWidget(themeLabel_);
  theme_ = new kit::SegmentedButton({"", "", ""}, this);
  theme_->setObjectName("themeChoice");
  connect(theme_, &kit::SegmentedButton::selected, this, [this](int i) {
    saved(App::of(this).setThemeMode(i));
    refresh();
  });
  col->addWidget(theme_);

  scale_ = new kit::ValueSlider(0.7, 1.5, 16, this);
  scale_->setObjectName("scaleSlider");
  scale_->setFormatter([this](double) { return textSizeLabel(); });
  connect(scale_, &kit::ValueSlider::valueChanged, this, [this](double v) {
    saved(App::of(this).setFontScale(v));
    refresh();
  });
  col->addWidget(scale_);
  col->addWidget(divider(this));

  mascot_ = new kit::SwitchRow(QString(), QString(), this);
  mascot_->layout()->setContentsMargins(0, 4, 0, 4);
  connect(mascot_, &kit::SwitchRow::toggled, this, [this](bool on) {
    saved(App::of(this).setMascotEnabled(on));
    refreshMascot();
  });
  col->addWidget(mascot_);
  mascotExtra_ = new QWidget(this);
  auto *mcol = new QVBoxLayout(mascotExtra_);
  mcol->setContentsMargins(0, 0, 0, 0);
  corner_ = new kit::SegmentedButton({"", ""}, mascotExtra_);
  connect(corner_, &kit::SegmentedButton::selected, this, [this](int i) {
    saved(App::of(this).setMascotLeft(i == 0));
    refreshMascot();
  });
  mcol->addWidget(corner_);
  mascotSizeLabel_ = label(mascotExtra_);
  mcol->addWidget(mascotSizeLabel_);
  size_ = new kit::SegmentedButton({"", "", ""}, mascotExtra_);
  connect(size_, &kit::SegmentedButton::selected, this,
          [this](int i) {
    saved(App::of(this).setMascotSize(mascotSizeFromIndex(i)));
    refreshMascot();
  });
  mcol->addWidget(size_);
  col->addWidget(mascotExtra_);

  aboutHead_ = label(this, "heading");
  col->addSpacing(8);
  col->addWidget(aboutHead_);
  for (auto *&r : about_) {
    r = new AboutRow(this);
    col->addWidget(r);
  }
  privacyHead_ = label(this, "heading");
  col->addSpacing(8);
  col->addWidget(privacyHead_);
  privacy_ = label(this, "secondary");
  col->addWidget(privacy_);
  col->addSpacing(12);

  // A centred column of fixed width whose buttons stretch to it.
  auto *links = new QWidget(this);
  links->setFixedWidth(kLinksWidth);
  auto *lcol = new QVBoxLayout(links);
  lcol->setContentsMargins(0, 0, 0, 0);
  rate_ = new kit::Pill("star", QString(), true, links);
  rate_->setObjectName("ratePill");
  lcol->addWidget(rate_);
  auto *lrow = new QBoxLayout(QBoxLayout::LeftToRight);
  linksRow_ = lrow;
  licences_ = new kit::Pill("gavel", QString(), false, links);
  licences_->setObjectName("licencesPill");
  maker_ = new kit::Pill(app_config::makerPageIcon, QString(), false, links);
  maker_->setObjectName("makerPill");
  // Equal halves whatever the labels.
  licences_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  maker_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  lrow->addWidget(licences_, 1);
  lrow->addWidget(maker_, 1);
  lcol->addLayout(lrow);
  col->addWidget(links, 0, Qt::AlignHCenter);
  connect(rate_, &QPushButton::clicked, this,
          [this] { openLink(std::string(app_config::storeUrl), App::of(this).t().navPdfFailed()); });
  connect(maker_, &QPushButton::clicked, this,
          [this] { openLink(std::string(app_config::makerPageUrl), App::of(this).t().navPdfFailed()); });
  connect(licences_, &QPushButton::clicked, this, &SettingsSheet::openLicences);

  if (st) {
    connect(st, &AppState::rootChanged, this, &SettingsSheet::refresh);
    connect(st, &AppState::mascotChanged, this, &SettingsSheet::refreshMascot);
  }
  refresh();
}

void SettingsSheet::saved(bool ok) {
  if (ok) return;
  // The store refused the write: the setting stays as it was, and the user learns why.
  const L10n t = App::of(this).t();
  kit::SnackBarHost *host = kit::SnackBarHost::of(this);
  host->hideCurrent();
  host->show(q(t.s("Не удалось сохранить настройку: ", "Could not save the setting: ") +
               storeWriteFailure(t, App::of(this).repo().prefs().problem()) + "."));
}

QString SettingsSheet::textSizeLabel() const {
  const AppState &st = App::of(this);
  std::string factor = base::fixed(st.fontScale(), 2);
  // A decimal comma in Russian.
  if (st.t().isRu()) std::replace(factor.begin(), factor.end(), '.', ',');
  return q(st.t().textSize() + "  ×" + factor);
}

void SettingsSheet::refresh() {
  const AppState &st = App::of(this);
  const L10n t = st.t();
  appearance_->setText(q(t.appearance()));
  langLabel_->setText(q(t.language()));
  lang_->setSelected(st.lang() == Lang::en ? 1 : 0);
  if (repo_.loaded()) {
    const auto &m = repo_.manifest();
    int64_t translated = 0;
    for (const auto &s : m.sections) translated += s.hasEn() ? 1 : 0;
    langNote_->setText(q(t.contentLangNote(translated, static_cast<int64_t>(m.sections.size()))));
    about_[0]->set(q(t.version()), q("v" + m.version));
    about_[1]->set(q(t.lastUpdate()), q(m.updatedStamp()));
    about_[2]->set(q(t.sectionsCount(m.sectionCount()) + " · " + t.appendicesCount(m.appendixCount())),
                   q(t.pagesCount(m.pages(), m.pdfPages > 0)));
  }
  parallel_->setTexts(q(t.parallelText()), q(t.parallelNote()));
  parallel_->setChecked(st.parallel());
  themeLabel_->setText(q(t.theme()));
  theme_->setLabels({q(t.themeSystem()), q(t.themeLight()), q(t.themeDark())});
  theme_->setSelected(st.themeMode() == 1 || st.themeMode() == 2 ? st.themeMode() : 0);
  scale_->setValue(st.fontScale());
  aboutHead_->setText(q(t.about()));
  privacyHead_->setText(q(t.privacy()));
  privacy_->setText(q(t.privacyShort()));
  rate_->setText(q(t.rateApp()));
  licences_->setText(q(t.licenses()));
  maker_->setText(q(t.makerPage()));
  // Half of the column can be too narrow for a label: then the two stand one above the other.
  licences_->setToolTip(q(t.licenses()));
  maker_->setToolTip(q(t.makerPage()));
  fitLinks();
  refreshMascot();
}

void SettingsSheet::fitLinks() {
  // The pills' font is the window's style sheet's: known once the sheet is in the window.
  const int half = (kLinksWidth - std::max(0, linksRow_->spacing())) / 2;
  bool fit = true;
  for (kit::Pill *p : {licences_, maker_}) {
    p->ensurePolished();
    fit = fit && p->wholeWidth() <= half;
  }
  linksRow_->setDirection(fit ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void SettingsSheet::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  fitLinks();
}

void SettingsSheet::refreshMascot() {
  const AppState &st = App::of(this);
  const L10n t = st.t();
  mascot_->setTexts(q(t.mascotSetting()), q(t.mascotSettingNote()));
  const MascotPrefs &m = st.mascot();
  mascot_->setChecked(m.enabled);
  mascotExtra_->setVisible(m.enabled);
  corner_->setLabels({q(t.mascotCornerLeft()), q(t.mascotCornerRight())});
  corner_->setSelected(m.left ? 0 : 1);
  mascotSizeLabel_->setText(q(t.mascotSize()));
  size_->setLabels({q(t.mascotSizeSmall()), q(t.mascotSizeMedium()), q(t.mascotSizeBig())});
  size_->setSelected(static_cast<int>(m.size));
  // The sheet's height follows its content.
  for (QWidget *p = parentWidget(); p; p = p->parentWidget())
    if (auto *sheet = qobject_cast<kit::BottomSheet *>(p)) {
      sheet->relayout();
      break;
    }
}

void SettingsSheet::openLink(const std::string &url, const std::string &prefix) {
  kit::SnackBarHost *host = kit::SnackBarHost::of(this);
  if (auto *nav = kit::Navigator::of(this)) nav->pop();
  links::openSiteUrl(host, url, prefix);
}

namespace {

// The licences of what the program is made of, over the sheet.
class LicencePage : public QWidget {
 public:
  LicencePage(const L10n &t, const std::string &versionLine) {
    setObjectName("licencePage");
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *bar = new kit::AppBar(q(t.licenses()), this);
    bar->setBackButton(true);
    col->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(24, 16, 24, 24);
    auto *name = label(body, "headline");
    name->setText(q(t.appTitle()));
    b->addWidget(name);
    auto *ver = label(body, "secondary");
    ver->setText(q(versionLine));
    b->addWidget(ver);
    b->addSpacing(12);
    const char *rows[][2] = {
        {"Qt 6", "GNU LGPL 3.0"},
        {"DejaVu Fonts", "Bitstream Vera / DejaVu licence (free)"},
        {"Material Design Icons", "Apache License 2.0"},
        {"nlohmann/json", "MIT"},
        {"MD4C", "MIT"},
        {"GNU MP", "GNU LGPL 3.0"},
    };
    for (auto &r : rows) {
      auto *row = new AboutRow(body);
      row->set(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]));
      b->addWidget(row);
    }
    b->addSpacing(12);
    auto *aboutQt = new QPushButton(q(t.s("О Qt", "About Qt")), body);
    aboutQt->setProperty("kit", "text");
    connect(aboutQt, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this); });
    b->addWidget(aboutQt, 0, Qt::AlignLeft);
    b->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
  }
};

}  // namespace

void SettingsSheet::openLicences() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  const L10n t = App::of(this).t();
  std::string line = "v";
  if (repo_.loaded()) line += repo_.manifest().version + " · " + repo_.manifest().updatedStamp();
  nav->push(new LicencePage(t, line));
}

kit::BottomSheet *showSettingsSheet(QWidget *context, content::Repository &repo) {
  App::of(context);  // the sheet lives under the root state
  auto *scroll = new QScrollArea;
  scroll->setObjectName("settingsScroll");
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(new SettingsSheet(repo));
  return kit::BottomSheet::showModal(context, new WithCloseButton(scroll), [] { sheetHidden(); });
}

}  // namespace ui::widgets
