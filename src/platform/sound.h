// The speaker and the blocking delay.
#pragma once

void Sound(unsigned frequencyHz);  // speaker on at this frequency
void NoSound();                    // speaker off
void Delay(unsigned milliseconds); // blocks for that time; keys typed meanwhile stay queued
