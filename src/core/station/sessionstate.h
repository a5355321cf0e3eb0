#pragma once

#include <QString>
#include <cstdint>

// The values every screen shares for the whole run. They start empty, zero or
// false and are never saved.
struct SessionState
{
    QString DbConnectionString;
    QString IndicatorDbConnectionString;

    QString PortNumberText;
    QString BaudRateText;
    QString ParityText;
    QString DataBitsText;
    QString StopBitsText;
    uint8_t WeightStart = 0;
    uint8_t WeightLength = 0;
    uint8_t FrameEndCode = 0;
    // A frame is read only when it holds at least this many characters less two.
    uint8_t MinimumFrameLength = 0;
    // 21: the frame is reversed before the weight is cut.
    uint8_t ReverseFlag = 0;
    // The character that opens every frame; 0: none.
    uint8_t FrameStartCode = 0;
    // The status byte whose SignMask bits mean "below zero"; 0: none.
    uint8_t SignBytePosition = 0;
    uint8_t SignMask = 0;
    // The active profile's name, as the weighing log records it.
    QString IndicatorName;

    QString CurrentUserName;
    int32_t CurrentUserId = 0;
    bool IsAdmin = false;
    // 1 or 0 from the user's row; 255 for an administrator. Held when not 0.
    uint8_t CanEnterWeight = 0;
    uint8_t CanEditRecords = 0;
    uint8_t CanDeleteRecords = 0;
    bool ChangeUserMode = false;

    int32_t SelectedTicketId = 0;
    bool OpenExistingTicket = false;
    int32_t NewKalaId = 0;
    int32_t NewMoshtariId = 0;
    int32_t NewRanandeId = 0;
    int32_t NewMabdamaghsadId = 0;
    int32_t NewKhodroTypeId = 0;
    bool NewPlaceIsOrigin = false;

    QString ReportSelection;
    QString NetWeightInWords;
    bool PrintTicketMode = false;
    QString ReportFromDate;
    QString ReportToDate;
    QString ReportFileName;
};

SessionState &session();
