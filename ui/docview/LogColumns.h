#pragma once

#include <Qt>

#include "ColumnTexts.h"

// Format and width of the log list's columns; their titles are the column titles of the data
// layer. 2230 pixels in all.
struct LogColumn {
  Qt::Alignment format;
  int width;
};

inline constexpr LogColumn kLogColumns[kColumnCount] = {
    {Qt::AlignLeft, 70},     // Index
    {Qt::AlignLeft, 120},    // Start
    {Qt::AlignLeft, 120},    // End
    {Qt::AlignHCenter, 40},  // Client
    {Qt::AlignLeft, 90},     // IP Address
    {Qt::AlignRight, 50},    // Acc.
    {Qt::AlignRight, 60},    // Duration
    {Qt::AlignRight, 50},    // Amount
    {Qt::AlignLeft, 90},     // Service
    {Qt::AlignLeft, 100},    // Member ID.
    {Qt::AlignLeft, 120},    // Member Name
    {Qt::AlignLeft, 50},     // Gender
    {Qt::AlignHCenter, 60},  // Foreign
    {Qt::AlignHCenter, 40},  // Age
    {Qt::AlignHCenter, 40},  // Type
    {Qt::AlignHCenter, 40},  // Unl.
    {Qt::AlignHCenter, 40},  // Timer
    {Qt::AlignLeft, 110},    // Card ID.
    {Qt::AlignLeft, 200},    // Address
    {Qt::AlignLeft, 60},     // Zip Code
    {Qt::AlignLeft, 80},     // Province
    {Qt::AlignLeft, 80},     // Country
    {Qt::AlignLeft, 120},    // MAC Address
    {Qt::AlignLeft, 80},     // Monthly ID.
    {Qt::AlignLeft, 80},     // Shift ID.
    {Qt::AlignLeft, 60},     // Emp. ID.
    {Qt::AlignLeft, 60},     // Emp. User
    {Qt::AlignLeft, 120},    // Emp. Name
};
