#pragma once
// The settings file as written from the default values, byte for byte.

#include <QByteArray>

inline const QByteArray Default_Ini_Bytes =
    "[Colors]\r\n"
    "Dial_Color= 12632256\r\n"
    "Back_Color= 8421504\r\n"
    "GainNeedle_Color= 65535\r\n"
    "BaseNeedle_Color= 16711935\r\n"
    "Bm_Color= 0\r\n"
    "Digital_Color= 0\r\n"
    "\r\n"
    "[Format]\r\n"
    "GainNeedle_Width= 5\r\n"
    "BaseNeedle_Width= 3\r\n"
    "ClockType= 1\r\n"
    "\r\n"
    "[Settings]\r\n"
    "GraphEnable= 1\r\n"
    "DataLag_Index= 2\r\n"
    "BodyMotion_Index= 2\r\n"
    "BM_Timeout_Index= 2\r\n";
