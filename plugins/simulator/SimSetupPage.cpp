// SimSetupPage: the page's Qt widgets and how they edit the settings.
#include "SimSetupPage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "SimConnection.h"

// Builds the settings form inside a host's widget and passes edits straight to the connection;
// there is no separate apply step. The constructor fills the fields from the current settings and
// connects their signals to Commit, which gathers the whole form, hands it over and refreshes the
// network label. SimSetupPage is the outer handle: Create makes this object, FitParent resizes its
// page and the destructor deletes it. The page is also a Qt child of the host's widget, so either
// side may delete it first.
class SimSetupPageWidgets {
 public:
  SimSetupPageWidgets(QWidget* parent, SimConnection& connection);
  ~SimSetupPageWidgets() { delete myPage.data(); }  // null when the host deleted its area first

  // QPointer becomes null when Qt deletes the widget, which is what lets FitParent and the
  // destructor run after the host's area is gone.
  QPointer<QWidget> myParent;
  QPointer<QWidget> myPage;

 private:
  QSpinBox* AddTime(QFormLayout* form, const char* label, const char* name, uint32_t value,
                    int minimum);
  void Commit();
  void ShowNetwork();

  SimConnection& myConnection;
  QLineEdit* myNetworkEdit = nullptr;
  QSpinBox* myLatency = nullptr;
  QSpinBox* myTimeout = nullptr;
  QSpinBox* myScanTime = nullptr;
  QSpinBox* myBootTime = nullptr;
  QLabel* myNetworkLabel = nullptr;
};

SimSetupPageWidgets::SimSetupPageWidgets(QWidget* parent, SimConnection& connection)
    : myParent(parent), myConnection(connection) {
  SimSettings s = connection.GetSettings();
  myPage = new QWidget(parent);
  myPage->setObjectName("SimulatorPage");
  auto* form = new QFormLayout(myPage);

  auto* fileRow = new QHBoxLayout();
  myNetworkEdit = new QLineEdit(QString::fromStdString(s.networkFile), myPage);
  myNetworkEdit->setObjectName("NetworkFile");
  myNetworkEdit->setPlaceholderText("The network that ships with the program");
  auto* browse = new QPushButton("Browse...", myPage);
  browse->setObjectName("Browse");
  fileRow->addWidget(myNetworkEdit, 1);
  fileRow->addWidget(browse);
  form->addRow("Network file:", fileRow);
  myNetworkLabel = new QLabel(myPage);
  myNetworkLabel->setObjectName("NetworkState");
  myNetworkLabel->setWordWrap(true);
  form->addRow("", myNetworkLabel);

  myLatency = AddTime(form, "Reply latency (ms):", "Latency", s.latencyMs, 0);
  myTimeout = AddTime(form, "Reply time-out (ms):", "Timeout", s.timeoutMs, 1);
  myScanTime = AddTime(form, "Scan time (ms):", "ScanTime", s.scanTimeMs, 0);
  myBootTime = AddTime(form, "Node boot time (ms):", "BootTime", s.bootTimeMs, 0);
  auto* note = new QLabel(
      "A network file's own scan and boot times take precedence. A new network file or boot "
      "time takes effect at the next connect.",
      myPage);
  note->setWordWrap(true);
  form->addRow("", note);

  // With the page as context object, Qt drops these connections when the page is deleted, so no
  // lambda is called for a page that no longer exists.
  QObject::connect(myNetworkEdit, &QLineEdit::editingFinished, myPage, [this] { Commit(); });
  QObject::connect(browse, &QPushButton::clicked, myPage, [this] {
    QString file = QFileDialog::getOpenFileName(myPage, "Simulated network", myNetworkEdit->text(),
                                                "Network files (*.ini);;All files (*)");
    if (file.isEmpty()) return;
    // Setting the text from code does not emit editingFinished, so the chosen file needs its own
    // Commit.
    myNetworkEdit->setText(file);
    Commit();
  });
  // Connected only once all four boxes exist and hold their values: valueChanged also fires for
  // setValue, and Commit reads every box.
  for (QSpinBox* box : {myLatency, myTimeout, myScanTime, myBootTime})
    QObject::connect(box, &QSpinBox::valueChanged, myPage, [this] { Commit(); });
  ShowNetwork();
  // No layout of the parent manages the page, so its size is set by hand here and again in
  // FitParent.
  myPage->setGeometry(parent->rect());
  myPage->show();
}

QSpinBox* SimSetupPageWidgets::AddTime(QFormLayout* form, const char* label, const char* name,
                                       uint32_t value, int minimum) {
  auto* box = new QSpinBox(myPage);
  // The range must come before the value: a new spin box allows 0 to 99 and would cut a time-out
  // of 3000 to 99.
  box->setRange(minimum, static_cast<int>(SimSettings::kMaxMs));
  box->setValue(static_cast<int>(value));
  box->setObjectName(name);
  form->addRow(label, box);
  return box;
}

// A file name the settings refuse (too long, control characters) keeps the last good one.
void SimSetupPageWidgets::Commit() {
  // Starting from the current settings keeps the last accepted file name at hand for when the
  // typed one is refused.
  SimSettings s = myConnection.GetSettings();
  // An emptied field passes the path check and is stored as an empty name, which selects the
  // default choice of network.
  std::string file = myNetworkEdit->text().trimmed().toStdString();
  if (SimIsAcceptablePath(file))
    s.networkFile = file;
  else
    myNetworkEdit->setText(QString::fromStdString(s.networkFile));
  // The casts lose nothing, as the boxes' ranges start at 0 or 1.
  s.latencyMs = static_cast<uint32_t>(myLatency->value());
  s.timeoutMs = static_cast<uint32_t>(myTimeout->value());
  s.scanTimeMs = static_cast<uint32_t>(myScanTime->value());
  s.bootTimeMs = static_cast<uint32_t>(myBootTime->value());
  myConnection.SetSettings(s);
  // Comes after SetSettings so that the label is built from the connection's answer to the new
  // settings.
  ShowNetwork();
}

void SimSetupPageWidgets::ShowNetwork() {
  QString text = "Network: " + QString::fromStdString(myConnection.NetworkPath());
  std::string problem = myConnection.NetworkProblem();
  if (!problem.empty()) text += "\nLast connect failed: " + QString::fromStdString(problem);
  myNetworkLabel->setText(text);
}

SimSetupPage* SimSetupPage::Create(void* parent, SimConnection& connection) {
  // Widgets need a QApplication; without one, or with only a QCoreApplication, the cast gives null
  // and TEM_ShowConnectionConfig reports kSimErrNoPage.
  if (!parent || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  return new SimSetupPage(new SimSetupPageWidgets(static_cast<QWidget*>(parent), connection));
}

SimSetupPage::~SimSetupPage() { delete myWidgets; }

void SimSetupPage::FitParent() {
  if (myWidgets->myParent && myWidgets->myPage)
    myWidgets->myPage->setGeometry(myWidgets->myParent->rect());
}
