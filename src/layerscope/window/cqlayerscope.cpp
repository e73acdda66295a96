#include "layerscope/window/cqlayerscope.h"

#include "layerscope/window/cqoverlayimage.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/context/webshelldebugger.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

using namespace vr;

namespace {

constexpr int k_nPollMilliseconds = 200;
constexpr int k_nFullPollEvery = 5; ///< Polls: once a second.
constexpr uint32_t k_unListCapacity = 100;
constexpr int k_nRowHeight = 20;
constexpr int k_nSplitterHandle = 6;
constexpr int k_nSettingsVersion = 0;

/// A table of the viewer's look: whole rows, no editing, 20-pixel rows.
void SetUpTable(QTableWidget& table) {
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.setAlternatingRowColors(true);
    table.setShowGrid(true);
    table.verticalHeader()->setDefaultSectionSize(k_nRowHeight);
    table.verticalHeader()->hide();
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.horizontalHeader()->setStretchLastSection(true);
    table.setMinimumSize(100, 100);
}

QSplitter* MakeSplitter(Qt::Orientation eOrientation) {
    auto* pSplitter = new QSplitter(eOrientation);
    pSplitter->setHandleWidth(k_nSplitterHandle);
    pSplitter->setChildrenCollapsible(false);
    return pSplitter;
}

/// The first size gets that share of the sum, truncated, and the second the rest.
void ShareSplitter(QSplitter& splitter, double dFirstShare) {
    const QList<int> sizes = splitter.sizes();
    if (sizes.size() != 2)
        return;
    const int nSum = sizes[0] + sizes[1];
    const int nFirst = static_cast<int>(nSum * dFirstShare);
    if (nSum == 0 || (sizes[0] == nFirst && sizes[1] == nSum - nFirst))
        return;
    splitter.setSizes({nFirst, nSum - nFirst});
}

/// Up to three numbers separated by blanks or tabs, each clamped to 0 to 255; nothing unless
/// there are three.
std::optional<QColor> ParseBackgroundColor(const QByteArray& text) {
    const std::string sText = text.toStdString();
    const char* pch = sText.c_str();
    int rnChannels[3] = {};
    int nRead = 0;
    while (nRead < 3) {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        if (*pch == '\0' || *pch == '\n')
            break;
        char* pchEnd = nullptr;
        const double dValue = std::strtod(pch, &pchEnd);
        if (pchEnd == pch)
            break;
        rnChannels[nRead++] = static_cast<int>(std::clamp(dValue, 0.0, 255.0));
        pch = pchEnd;
    }
    if (nRead != 3)
        return std::nullopt;
    return QColor(rnChannels[0], rnChannels[1], rnChannels[2], 255);
}

} // namespace

CQLayerscope::CQLayerscope() {
    Q_INIT_RESOURCE(layerscope); // The icons live in this library, which is linked statically.
    setWindowTitle("Layerscope");
    m_bConnected = ConnectToRuntime();
    BuildTables();
    setFocusPolicy(Qt::StrongFocus);
    BuildStatusBar();

    auto* pExit = new QAction(tr("Exit"), this);
    connect(pExit, &QAction::triggered, this, &CQLayerscope::OnExitAction);
    addAction(pExit);
    if (!m_bConnected)
        m_pMainSplitter->setEnabled(false);

    m_statePollTimer.setInterval(k_nPollMilliseconds);
    connect(&m_statePollTimer, &QTimer::timeout, this, &CQLayerscope::OnStatePollTimeout);
    m_statePollTimer.start();

    resize(900, 700);
    const bool bSplittersRestored = RestoreSettings();
    show();
    // The splitters have sizes to share only once they are shown; the user's own come first.
    if (!bSplittersRestored) {
        ShareSplitter(*m_pMainSplitter, 0.25);
        ShareSplitter(*m_pTableSplitter, 0.5);
    }
}

CQLayerscope::~CQLayerscope() = default;

bool CQLayerscope::ConnectToRuntime() {
    if (const EVRInitError eError = VR_Init(VRApplication_Overlay)) {
        LogWithLevel(
            LogLevel_Error, "%s\n",
            FormatString("Unable to init VR runtime: %s", VR_GetVRInitErrorAsSymbol(eError))
                .c_str());
        return false;
    }
    InitInterfaceContext(
        [](const char* pchVersion) { return VR_GetGenericInterface(pchVersion, nullptr); }, true);
    if (!m_webHelperState.Init())
        LogInfo("Unable to initialize WebShell shared state\n");
    return true;
}

void CQLayerscope::BuildTables() {
    m_pOverlayTable = new QTableWidget(0, 2);
    m_pOverlayTable->setObjectName("overlayTable");
    m_pOverlayTable->setHorizontalHeaderLabels({"Overlay Key", ""});
    m_pOverlayTable->setColumnHidden(1, true);
    m_pOverlayTable->setSelectionMode(QAbstractItemView::SingleSelection);
    SetUpTable(*m_pOverlayTable);
    connect(m_pOverlayTable, &QTableWidget::itemSelectionChanged, this,
            &CQLayerscope::OnTableItemSelectionChanged);

    m_pPropertyTable = new QTableWidget(static_cast<int>(k_unPropertyRows), 2);
    m_pPropertyTable->setObjectName("propertyTable");
    m_pPropertyTable->setHorizontalHeaderLabels({"Property", "Value"});
    m_pPropertyTable->setColumnWidth(0, 150);
    m_pPropertyTable->setColumnWidth(1, 100);
    m_pPropertyTable->setSelectionMode(QAbstractItemView::NoSelection);
    SetUpTable(*m_pPropertyTable);
    for (size_t i = 0; i < k_unPropertyRows; ++i) {
        m_pPropertyTable->setItem(static_cast<int>(i), 0,
                                  new QTableWidgetItem(GetPropertyLabels()[i]));
        m_pPropertyTable->setItem(static_cast<int>(i), 1, new QTableWidgetItem);
    }

    auto* pContainer = new QWidget;
    auto* pLayout = new QVBoxLayout(pContainer);
    pLayout->setAlignment(Qt::AlignCenter);
    m_pImage = new CQOverlayImage(*this, pContainer);
    m_pImage->setMinimumWidth(100);
    m_pProtectedLabel = new QLabel(tr("This overlay is protected."));
    m_pProtectedLabel->setObjectName("protectedLabel");
    m_pProtectedLabel->setAlignment(Qt::AlignCenter);
    m_pProtectedLabel->hide();
    pLayout->addWidget(m_pImage);
    pLayout->addWidget(m_pProtectedLabel);

    m_pTableSplitter = MakeSplitter(Qt::Vertical);
    m_pTableSplitter->addWidget(m_pOverlayTable);
    m_pTableSplitter->addWidget(m_pPropertyTable);
    m_pMainSplitter = MakeSplitter(Qt::Horizontal);
    m_pMainSplitter->addWidget(m_pTableSplitter);
    m_pMainSplitter->addWidget(pContainer);
    setCentralWidget(m_pMainSplitter);
}

void CQLayerscope::BuildStatusBar() {
    const auto spacer = [] {
        auto* pLabel = new QLabel;
        pLabel->setMinimumWidth(50);
        return pLabel;
    };
    const auto hint = [](const QString& sText) {
        auto* pLabel = new QLabel(sText);
        pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return pLabel;
    };
    m_pStatusLabel = hint({});
    m_pStatusLabel->setFixedWidth(200);
    m_pMouseCapture = new QCheckBox(tr("Mouse Capture"));
    m_pOpaque = new QCheckBox(tr("Opaque"));
    m_pLinear = new QCheckBox(tr("Linear"));
    m_pLinear->setChecked(true);
    m_pBackground = new QPushButton(tr("Background"));
    auto* pRecenter = new QPushButton(tr("Recenter"));
    m_pDevTools = new QPushButton(tr("Dev Tools"));
    m_pDevTools->setEnabled(false);
    const auto* pSettings =
        static_cast<IVRSettings*>(VR_GetGenericInterface(IVRSettings_Version, nullptr));
    m_pDevTools->setVisible(
        pSettings && const_cast<IVRSettings*>(pSettings)->GetBool("WebShell", "DebuggerEnabled"));

    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             m_pStatusLabel, m_pMouseCapture, spacer(), m_pOpaque, m_pLinear, m_pBackground,
             pRecenter, m_pDevTools, spacer(), hint(tr(" Drag: [Middle Mouse Click] ")),
             hint(tr(" Scale: [Mouse Wheel] "))})
        statusBar()->addPermanentWidget(pWidget);

    connect(m_pBackground, &QPushButton::clicked, this, &CQLayerscope::OnBackgroundColor);
    connect(pRecenter, &QPushButton::clicked, m_pImage, &CQOverlayImage::OnRecenterOverlay);
    connect(m_pDevTools, &QPushButton::clicked, this, &CQLayerscope::OnOpenDevToolsForOverlay);
    connect(m_pOpaque, &QCheckBox::clicked, this, &CQLayerscope::OnOpaqueClicked);
    connect(m_pLinear, &QCheckBox::clicked, this, &CQLayerscope::OnLinearClicked);
    DrawBackgroundSwatch();
}

const OverlayEntry_t* CQLayerscope::FindEntry(VROverlayHandle_t ulHandle) const {
    const auto found = m_entries.find(ulHandle);
    return found == m_entries.end() ? nullptr : found->second.get();
}

bool CQLayerscope::IsMouseCaptureOn() const {
    return m_pMouseCapture->isChecked();
}

void CQLayerscope::SetStatusText(const QString& sText) {
    m_pStatusLabel->setText(sText);
}

void CQLayerscope::OnExitAction() {
    close();
}

std::optional<OverlayInterfaces_t> CQLayerscope::GetOverlayInterfaces() {
    if (!m_pOverlay && m_bConnected)
        m_pOverlay = static_cast<IVROverlay*>(VR_GetGenericInterface(IVROverlay_Version, nullptr));
    IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
    if (!m_pOverlay || !pInternal)
        return std::nullopt;
    return OverlayInterfaces_t{*m_pOverlay, *pInternal};
}

OverlayEntry_t& CQLayerscope::CreateEntry(const OverlayListEntry_t& record) {
    auto pEntry = std::make_unique<OverlayEntry_t>();
    pEntry->unGeneration = m_unPollGeneration;
    pEntry->ulHandle = record.ulOverlay;
    pEntry->ulThumbnail = record.ulThumbnail;
    if (record.ulThumbnail)
        pEntry->sThumbnailKey = GetOverlayKeyText(*m_pOverlay, record.ulThumbnail);
    pEntry->pKeyItem = new QTableWidgetItem;
    pEntry->pKeyItem->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(record.ulOverlay));
    pEntry->pSortItem = new QTableWidgetItem;
    const int nRow = m_pOverlayTable->rowCount();
    m_pOverlayTable->insertRow(nRow);
    m_pOverlayTable->setItem(nRow, 0, pEntry->pKeyItem);
    m_pOverlayTable->setItem(nRow, 1, pEntry->pSortItem);
    return *m_entries.emplace(record.ulOverlay, std::move(pEntry)).first->second;
}

void CQLayerscope::OnStatePollTimeout() {
    ++m_unPollTicks;
    const std::optional<OverlayInterfaces_t> interfaces = GetOverlayInterfaces();
    if (!interfaces)
        return;
    std::array<OverlayListEntry_t, k_unListCapacity> records{};
    if (interfaces->internal.EnumerateOverlays(records.data(), k_unListCapacity))
        return;
    const bool bFullPoll = m_unPollTicks == 1 || m_unPollTicks % k_nFullPollEvery == 0;
    ++m_unPollGeneration;

    bool bRowsAdded = false;
    const VROverlayHandle_t ulShown = m_pImage->GetShownOverlay();
    for (const OverlayListEntry_t& record : records) {
        if (record.ulOverlay == 0)
            break;
        auto found = m_entries.find(record.ulOverlay);
        if (found == m_entries.end() && !bFullPoll)
            continue; // New overlays appear only on full polls.
        OverlayEntry_t& entry =
            found != m_entries.end() ? *found->second : (bRowsAdded = true, CreateEntry(record));
        const bool bWasVisible = entry.bVisible;
        const bool bShown = record.ulOverlay == ulShown;
        UpdateEntry(*interfaces, entry, bShown, m_unPollGeneration);
        if (bShown && !bWasVisible && entry.bVisible) {
            // A fresh view of an overlay that has just been shown.
            m_pImage->SetOverlay(0);
            m_pImage->SetOverlay(record.ulOverlay);
        }
    }
    if (bFullPoll && ulShown)
        ShowProperties(ulShown);
    // Overlays that have gone go at every full poll, whether another one came or not.
    if (bFullPoll)
        RemoveGoneEntries();
    if (bRowsAdded)
        m_pOverlayTable->sortItems(1, Qt::AscendingOrder);
}

void CQLayerscope::RemoveGoneEntries() {
    bool bShownGone = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second->unGeneration == m_unPollGeneration) {
            ++it;
            continue;
        }
        if (it->first == m_pImage->GetShownOverlay()) {
            m_pImage->SetOverlay(0);
            bShownGone = true;
        }
        m_pOverlayTable->removeRow(it->second->pKeyItem->row());
        it = m_entries.erase(it);
    }
    if (bShownGone)
        m_pOverlayTable->clearSelection();
}

void CQLayerscope::OnTableItemSelectionChanged() {
    const QList<QTableWidgetItem*> selected = m_pOverlayTable->selectedItems();
    // The row's key item holds the handle; the hidden sort item may come first.
    const QTableWidgetItem* pKeyItem =
        selected.isEmpty() ? nullptr : m_pOverlayTable->item(selected.front()->row(), 0);
    VROverlayHandle_t ulHandle = pKeyItem ? pKeyItem->data(Qt::UserRole).toULongLong() : 0;
    if (const auto found = m_entries.find(ulHandle); found == m_entries.end()) {
        ulHandle = 0;
    } else if (const std::optional<OverlayInterfaces_t> interfaces = GetOverlayInterfaces()) {
        // Read now, not at the next poll: the view's bounds and the mouse's mapping come from
        // them, and a click right after the choice would otherwise go to the overlay's corner.
        UpdateEntry(*interfaces, *found->second, true, found->second->unGeneration);
    }

    auto* pView =
        static_cast<IVROverlayView*>(VR_GetGenericInterface(IVROverlayView_Version, nullptr));
    const bool bPermitted = ulHandle && pView && pView->IsViewingPermitted(ulHandle);
    m_pImage->setVisible(!ulHandle || bPermitted);
    m_pProtectedLabel->setVisible(ulHandle && !bPermitted);
    m_pImage->SetOverlay(ulHandle);

    m_nBrowserIndex = -1;
    if (IsWebShellDebuggerEnabled()) {
        m_nBrowserIndex = FindBrowserIndex(ulHandle);
        m_pDevTools->setEnabled(m_nBrowserIndex >= 0);
    }
    ShowProperties(ulHandle);
}

int32_t CQLayerscope::FindBrowserIndex(VROverlayHandle_t ulHandle) const {
    if (!m_webHelperState.IsValid() || !ulHandle)
        return -1;
    const auto state = m_webHelperState.Lock();
    const WebHelperRow_t* pRow = state->FindRowByOverlay(ulHandle);
    return pRow ? pRow->nBrowserId : -1;
}

void CQLayerscope::ShowProperties(VROverlayHandle_t ulHandle) {
    const PropertyTexts_t texts = FormatProperties(FindEntry(ulHandle));
    for (size_t i = 0; i < texts.size(); ++i)
        m_pPropertyTable->item(static_cast<int>(i), 1)->setText(texts[i]);
}

void CQLayerscope::OnOpenDevToolsForOverlay() {
    if (m_nBrowserIndex == -1)
        return;
    if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
        pInternal->ShowDevTools(m_nBrowserIndex);
}

void CQLayerscope::OnBackgroundColor() {
    const QColor color =
        QColorDialog::getColor(m_pImage->GetBackgroundColor(), this, tr("Background Color"));
    if (!color.isValid())
        return;
    m_pImage->SetBackgroundColor(color);
    DrawBackgroundSwatch();
    SaveSettings();
}

void CQLayerscope::OnOpaqueClicked() {
    m_pImage->SetOpaque(m_pOpaque->isChecked());
}

void CQLayerscope::OnLinearClicked() {
    m_pImage->SetLinear(m_pLinear->isChecked());
}

void CQLayerscope::DrawBackgroundSwatch() {
    QPixmap swatch(12, 12);
    swatch.fill(Qt::black);
    QPainter(&swatch).fillRect(1, 1, 10, 10, m_pImage->GetBackgroundColor());
    m_pBackground->setIcon(swatch);
}

bool CQLayerscope::RestoreSettings() {
    QSettings settings;
    if (settings.value("version", 0).toInt() != k_nSettingsVersion) {
        settings.clear();
        return false;
    }
    restoreGeometry(settings.value("geometry").toByteArray());
    restoreState(settings.value("state").toByteArray(), 0);
    m_pMouseCapture->setChecked(settings.value("captureMouse", false).toBool());
    const bool bSplittersRestored =
        m_pTableSplitter->restoreState(settings.value("horizontalSplitterSizes").toByteArray()) &
        m_pMainSplitter->restoreState(settings.value("verticalSplitterSizes").toByteArray());
    m_pOpaque->setChecked(settings.value("opaqueOverlay", false).toBool());
    m_pImage->SetOpaque(m_pOpaque->isChecked());
    m_pLinear->setChecked(settings.value("linear", false).toBool());
    m_pImage->SetLinear(m_pLinear->isChecked());
    if (const std::optional<QColor> color =
            ParseBackgroundColor(settings.value("backgroundColor").toString().toLatin1()))
        m_pImage->SetBackgroundColor(*color);
    m_pImage->SetBackgroundColor(m_pImage->GetBackgroundColor());
    DrawBackgroundSwatch();
    return bSplittersRestored;
}

void CQLayerscope::SaveSettings() const {
    QSettings settings;
    settings.setValue("version", k_nSettingsVersion);
    settings.setValue("geometry", saveGeometry());
    settings.setValue("state", saveState(0));
    settings.setValue("captureMouse", m_pMouseCapture->isChecked());
    settings.setValue("horizontalSplitterSizes", m_pTableSplitter->saveState());
    settings.setValue("verticalSplitterSizes", m_pMainSplitter->saveState());
    settings.setValue("opaqueOverlay", m_pOpaque->isChecked());
    settings.setValue("linear", m_pLinear->isChecked());
    const QColor& color = m_pImage->GetBackgroundColor();
    settings.setValue(
        "backgroundColor",
        QStringLiteral("%1 %2 %3").arg(color.red()).arg(color.green()).arg(color.blue()));
}

void CQLayerscope::closeEvent(QCloseEvent* pEvent) {
    m_statePollTimer.stop();
    ClearInterfaceContext();
    m_pImage->Shutdown();
    m_webHelperState.Close();
    SaveSettings();
    m_pOverlayTable->clearSelection();
    m_pImage->SetOverlay(0);
    m_pOverlayTable->setRowCount(0);
    m_entries.clear();
    m_unPollTicks = 0;
    pEvent->accept();
}
