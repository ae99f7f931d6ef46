<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
  <context>
    <name>CGLView</name>
    <message>
      <source>Accuracy:</source>
      <translation>Präzision:</translation>
    </message>
    <message>
      <source>Song: </source>
      <translation>Stück: </translation>
    </message>
    <message>
      <source>%1 %</source>
      <translation>%1 %</translation>
    </message>
    <message>
      <source>Bar: </source>
      <translation>Takt: </translation>
    </message>
  </context>
  <context>
    <name>CRunSummary</name>
    <message>
      <source>Notes right</source>
      <translation>Richtige Noten</translation>
    </message>
    <message>
      <source>This run: a new best!</source>
      <translation>Dieser Durchgang: eine neue Bestleistung!</translation>
    </message>
    <message>
      <source>Best: this run</source>
      <translation>Bester: dieser Durchgang</translation>
    </message>
    <message>
      <source>Left hand</source>
      <translation>Linke Hand</translation>
    </message>
    <message>
      <source>Right hand</source>
      <translation>Rechte Hand</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Mitspielen</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Folgt Ihnen</translation>
    </message>
    <message>
      <source>right hand</source>
      <translation>rechte Hand</translation>
    </message>
    <message>
      <source>left hand</source>
      <translation>linke Hand</translation>
    </message>
    <message>
      <source>both hands</source>
      <translation>beide Hände</translation>
    </message>
    <message>
      <source>Wrong</source>
      <translation>Falsch</translation>
    </message>
    <message>
      <source>Late</source>
      <translation>Zu spät</translation>
    </message>
    <message>
      <source>Missed</source>
      <translation>Verpasst</translation>
    </message>
    <message>
      <source>Accuracy</source>
      <translation>Genauigkeit</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Zeit</translation>
    </message>
    <message>
      <source>%1, %2, speed %3 %</source>
      <translation>%1, %2, Tempo %3 %</translation>
    </message>
    <message>
      <source>This run</source>
      <translation>Dieser Durchgang</translation>
    </message>
    <message>
      <source>Previous (%1)</source>
      <translation>Vorheriger (%1)</translation>
    </message>
    <message>
      <source>Previous: none yet</source>
      <translation>Vorheriger: noch keiner</translation>
    </message>
    <message>
      <source>Best (%1)</source>
      <translation>Bester (%1)</translation>
    </message>
    <message>
      <source>1 low note was played for you: it is below your keyboard's range.</source>
      <translation>1 tiefe Note wurde für Sie gespielt: Sie liegt unter dem Umfang Ihrer Tastatur.</translation>
    </message>
    <message>
      <source>%1 low notes were played for you: they are below your keyboard's range.</source>
      <translation>%1 tiefe Noten wurden für Sie gespielt: Sie liegen unter dem Umfang Ihrer Tastatur.</translation>
    </message>
    <message>
      <source>1 high note was played for you: it is above your keyboard's range.</source>
      <translation>1 hohe Note wurde für Sie gespielt: Sie liegt über dem Umfang Ihrer Tastatur.</translation>
    </message>
    <message>
      <source>%1 high notes were played for you: they are above your keyboard's range.</source>
      <translation>%1 hohe Noten wurden für Sie gespielt: Sie liegen über dem Umfang Ihrer Tastatur.</translation>
    </message>
    <message>
      <source>Press any key or click to close</source>
      <translation>Zum Schließen eine Taste drücken oder klicken</translation>
    </message>
    <message>
      <source>Right</source>
      <comment>notes played right</comment>
      <translation>Richtig</translation>
    </message>
  </context>
  <context>
    <name>CSettings</name>
    <message>
      <source>a folder</source>
      <translation>ein Ordner</translation>
    </message>
    <message>
      <source>missing</source>
      <translation>nicht vorhanden</translation>
    </message>
    <message>
      <source>a device, a pipe or a socket</source>
      <translation>ein Gerät, eine Pipe oder ein Socket</translation>
    </message>
  </context>
  <context>
    <name>GuiBarRuler</name>
    <message>
      <source>Bars of the song: click to start from a bar, drag over bars to repeat them.
Right-click or Escape to stop repeating. Left and Right move the start bar;
with Shift they change the repeated bars.</source>
      <translation>Takte des Stücks: Klicken, um bei einem Takt zu beginnen, über Takte ziehen, um sie zu wiederholen.
Rechtsklick oder Escape beendet das Wiederholen. Links und Rechts verschieben den Starttakt;
mit Umschalt ändern sie die wiederholten Takte.</translation>
    </message>
    <message>
      <source>Start From This Bar</source>
      <translation>Bei diesem Takt beginnen</translation>
    </message>
    <message>
      <source>Stop Repeating Bars</source>
      <translation>Takte nicht mehr wiederholen</translation>
    </message>
  </context>
  <context>
    <name>GuiKeyboardSetupDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Dialog</translation>
    </message>
    <message>
      <source>Setup Your Piano Keyboard</source>
      <translation>Ihre Klaviertastatur einrichten</translation>
    </message>
    <message>
      <source>Right Notes</source>
      <translation>Richtige Noten</translation>
    </message>
    <message>
      <source>sound:</source>
      <translation>Klang:</translation>
    </message>
    <message>
      <source>volume:</source>
      <translation>Lautstärke:</translation>
    </message>
    <message>
      <source>%</source>
      <translation>%</translation>
    </message>
    <message>
      <source>Test</source>
      <translation>Test</translation>
    </message>
    <message>
      <source>Wrong Notes</source>
      <translation>Falsche Noten</translation>
    </message>
    <message>
      <source>Keyboard Note Range</source>
      <translation>Tonumfang der Tastatur</translation>
    </message>
    <message>
      <source>Lowest Note:</source>
      <translation>Tiefste Note:</translation>
    </message>
    <message>
      <source>The note number between 0 and 127</source>
      <translation>Die Notennummer zwischen 0 und 127</translation>
    </message>
    <message>
      <source>000; </source>
      <translation>000; </translation>
    </message>
    <message>
      <source>Highest Note:</source>
      <translation>Höchste Note:</translation>
    </message>
    <message>
      <source>Reset</source>
      <translation>Zurücksetzen</translation>
    </message>
    <message>
      <source>Piano Keyboard Settings</source>
      <translation>Einstellungen der Klaviertastatur</translation>
    </message>
    <message>
      <source>Choose the right and wrong sound for your playing.</source>
      <translation>Wählen Sie den Klang für richtige und falsche Noten.</translation>
    </message>
    <message>
      <source>You can use the PC keyboard instead of a MIDI keyboard; 'x' is middle C.</source>
      <translation>Sie können die Computertastatur statt einer MIDI-Tastatur verwenden; 'x' ist das mittlere C.</translation>
    </message>
    <message>
      <source>Opps, you have &lt;b&gt;0 notes&lt;/b&gt; on your keyboard!</source>
      <translation>Hoppla, Ihre Tastatur hat &lt;b&gt;0 Noten&lt;/b&gt;!</translation>
    </message>
    <message>
      <source>Your keyboard range is &lt;b&gt;octaves %1&lt;/b&gt; and &lt;b&gt;semitones %2&lt;/b&gt;; 60 is middle C.</source>
      <translation>Der Umfang Ihrer Tastatur ist &lt;b&gt;%1 Oktaven&lt;/b&gt; und &lt;b&gt;%2 Halbtöne&lt;/b&gt;; 60 ist das mittlere C.</translation>
    </message>
  </context>
  <context>
    <name>GuiLoopingPopup</name>
    <message>
      <source>Form</source>
      <translation>Formular</translation>
    </message>
    <message>
      <source>Repeat Bars:</source>
      <translation>Takte wiederholen:</translation>
    </message>
    <message>
      <source>End bar</source>
      <translation>Endtakt</translation>
    </message>
    <message>
      <source>Repeat End Bar: </source>
      <translation>Endtakt der Wiederholung: </translation>
    </message>
    <message>
      <source>Repeat Bar is disabled</source>
      <translation>Wiederholen ist aus</translation>
    </message>
  </context>
  <context>
    <name>GuiMicrophoneSetup</name>
    <message>
      <source>Microphone</source>
      <translation>Mikrofon</translation>
    </message>
    <message>
      <source>Calibrate</source>
      <translation>Einmessen</translation>
    </message>
    <message>
      <source>Wear headphones, or mute your own part in the built-in synthesizer, so that the accompaniment is not heard as your playing.</source>
      <translation>Tragen Sie Kopfhörer oder schalten Sie Ihre eigene Stimme im eingebauten Synthesizer stumm, damit die Begleitung nicht als Ihr Spiel gehört wird.</translation>
    </message>
    <message>
      <source>Device:</source>
      <translation>Gerät:</translation>
    </message>
    <message>
      <source>Level:</source>
      <translation>Pegel:</translation>
    </message>
    <message>
      <source>Default</source>
      <translation>Standard</translation>
    </message>
    <message>
      <source>Calibrate once in the room you play in: a few seconds of silence, then three notes.</source>
      <translation>Einmal in dem Raum einmessen, in dem Sie spielen: ein paar Sekunden Stille, dann drei Noten.</translation>
    </message>
    <message>
      <source>The microphone cannot be opened; the log says why.</source>
      <translation>Das Mikrofon lässt sich nicht öffnen; das Protokoll sagt, warum.</translation>
    </message>
    <message>
      <source>Quiet, please: listening to the room ...</source>
      <translation>Bitte Ruhe: Der Raum wird gehört …</translation>
    </message>
    <message>
      <source>Now play C4, E4 and G4 (middle C, then the E and the G above it), one after another ...</source>
      <translation>Spielen Sie jetzt C4, E4 und G4 (das mittlere C, dann das E und das G darüber) nacheinander …</translation>
    </message>
    <message>
      <source>Room %1 dB, piano %2 dB: </source>
      <translation>Raum %1 dB, Klavier %2 dB: </translation>
    </message>
    <message>
      <source>the piano is heard well.</source>
      <translation>das Klavier ist gut zu hören.</translation>
    </message>
    <message>
      <source>the piano is hardly louder than the room; bring the microphone nearer to it.</source>
      <translation>das Klavier ist kaum lauter als der Raum; bringen Sie das Mikrofon näher heran.</translation>
    </message>
  </context>
  <context>
    <name>GuiMidiSettingsDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Dialog</translation>
    </message>
    <message>
      <source>Select the MIDI devices</source>
      <translation>MIDI-Geräte wählen</translation>
    </message>
    <message>
      <source>Midi Input Device:</source>
      <translation>MIDI-Eingang:</translation>
    </message>
    <message>
      <source>Midi Output Device:</source>
      <translation>MIDI-Ausgang:</translation>
    </message>
    <message>
      <source>Latency</source>
      <translation>Latenz</translation>
    </message>
    <message>
      <source>0 (msec)</source>
      <translation>0 (ms)</translation>
    </message>
    <message>
      <source>SoundFont:</source>
      <translation>SoundFont:</translation>
    </message>
    <message>
      <source>Choose ...</source>
      <translation>Wählen …</translation>
    </message>
    <message>
      <source>Test</source>
      <translation>Test</translation>
    </message>
  </context>
  <context>
    <name>GuiMidiSetupDialog</name>
    <message>
      <source>Midi Setup</source>
      <translation>MIDI-Einrichtung</translation>
    </message>
    <message>
      <source>None (PC Keyboard)</source>
      <translation>Keiner (Computertastatur)</translation>
    </message>
    <message>
      <source>None</source>
      <translation>Keiner</translation>
    </message>
    <message>
      <source>none found</source>
      <translation>keine gefunden</translation>
    </message>
    <message>
      <source>If you don't have a MIDI keyboard you can use the PC keyboard; 'x' is middle C.</source>
      <translation>Ohne MIDI-Tastatur können Sie die Computertastatur verwenden; 'x' ist das mittlere C.</translation>
    </message>
    <message>
      <source>The use of Midi Through is not recommended!</source>
      <translation>Midi Through wird nicht empfohlen!</translation>
    </message>
    <message>
      <source>Midi Input Device: </source>
      <translation>MIDI-Eingang: </translation>
    </message>
    <message>
      <source>No Sound Output Device selected; Choose a Midi Output Device </source>
      <translation>Kein Klangausgang gewählt; wählen Sie einen MIDI-Ausgang </translation>
    </message>
    <message>
      <source>Choose "%1" to hear the music through this computer.</source>
      <translation>Wählen Sie „%1“, um die Musik über diesen Computer zu hören.</translation>
    </message>
    <message>
      <source>Note: the Microsoft SW Synth introduces an unwanted delay!</source>
      <translation>Hinweis: Der Microsoft SW Synth verzögert den Klang!</translation>
    </message>
    <message>
      <source>Midi Output Device: </source>
      <translation>MIDI-Ausgang: </translation>
    </message>
    <message>
      <source>%1 mSec</source>
      <translation>%1 ms</translation>
    </message>
    <message>
      <source>Choose a SoundFont</source>
      <translation>SoundFont wählen</translation>
    </message>
    <message>
      <source>SoundFont files (*.sf2 *.sf3)</source>
      <translation>SoundFont-Dateien (*.sf2 *.sf3)</translation>
    </message>
    <message>
      <source>The built-in synthesizer cannot sound: no audio output answers (JACK, PipeWire, PulseAudio or ALSA). Install pipewire-pulse, or choose a MIDI output.</source>
      <translation>Der eingebaute Synthesizer kann nicht klingen: Kein Audioausgang antwortet (JACK, PipeWire, PulseAudio oder ALSA). Installieren Sie pipewire-pulse oder wählen Sie einen MIDI-Ausgang.</translation>
    </message>
    <message>
      <source>The built-in synthesizer has no SoundFont: install fluid-soundfont-gm, or choose a SoundFont file.</source>
      <translation>Der eingebaute Synthesizer hat keinen SoundFont: Installieren Sie fluid-soundfont-gm oder wählen Sie eine SoundFont-Datei.</translation>
    </message>
    <message>
      <source>The built-in synthesizer cannot use the SoundFont file: it is missing or no SoundFont. Choose another SoundFont file.</source>
      <translation>Der eingebaute Synthesizer kann die SoundFont-Datei nicht verwenden: Sie fehlt oder ist kein SoundFont. Wählen Sie eine andere SoundFont-Datei.</translation>
    </message>
    <message>
      <source>Test: "%1" cannot be opened; nothing was played.</source>
      <translation>Test: „%1“ lässt sich nicht öffnen; es wurde nichts gespielt.</translation>
    </message>
    <message>
      <source>Test: played C-E-G on "%1", channel %2. Heard nothing? Check that it is switched on and turned up.</source>
      <translation>Test: C-E-G auf „%1“ gespielt, Kanal %2. Nichts gehört? Prüfen Sie, ob es eingeschaltet und laut genug ist.</translation>
    </message>
    <message>
      <source>The MIDI output "%1" cannot be opened.</source>
      <translation>Der MIDI-Ausgang „%1“ lässt sich nicht öffnen.</translation>
    </message>
    <message>
      <source>No sound</source>
      <translation>Kein Klang</translation>
    </message>
    <message>
      <source>You can still practise and see your notes on the score, without hearing them. "No sound" above the score opens this setup again.</source>
      <translation>Sie können trotzdem üben und Ihre Noten in der Partitur sehen, ohne sie zu hören. „Kein Klang“ über der Partitur öffnet diese Einrichtung wieder.</translation>
    </message>
    <message>
      <source>Go On Without Sound</source>
      <translation>Ohne Klang weiter</translation>
    </message>
    <message>
      <source>Choose Another Output</source>
      <translation>Anderen Ausgang wählen</translation>
    </message>
    <message>
      <source>Enter a value for the latency fix in milliseconds</source>
      <translation>Latenzausgleich in Millisekunden eingeben</translation>
    </message>
    <message>
      <source>The latency fix works by running the music ahead of what you&lt;br&gt;are playing to counteract the delay within the sound generator.&lt;br&gt;&lt;br&gt;You will need a piano &lt;b&gt;with speakers&lt;/b&gt; that are &lt;b&gt;turned up&lt;/b&gt;.&lt;br&gt;&lt;br&gt;Enter the time in milliseconds for the delay (1000 mSec = 1 sec)&lt;br&gt;(For the Microsoft GS Wavetable SW Synth try a value of 150)&lt;br&gt;If you are not sure enter a value of zero.</source>
      <translation>Der Latenzausgleich spielt die Musik früher als Ihr Spiel,&lt;br&gt;um die Verzögerung des Klangerzeugers auszugleichen.&lt;br&gt;&lt;br&gt;Sie brauchen ein Klavier &lt;b&gt;mit Lautsprechern&lt;/b&gt;, die &lt;b&gt;aufgedreht&lt;/b&gt; sind.&lt;br&gt;&lt;br&gt;Geben Sie die Verzögerung in Millisekunden ein (1000 ms = 1 s)&lt;br&gt;(Für den Microsoft GS Wavetable SW Synth versuchen Sie 150)&lt;br&gt;Wenn Sie unsicher sind, geben Sie null ein.</translation>
    </message>
    <message>
      <source>The MIDI input "%1" cannot be opened.</source>
      <translation>Der MIDI-Eingang „%1“ lässt sich nicht öffnen.</translation>
    </message>
  </context>
  <context>
    <name>GuiNoticeBar</name>
    <message>
      <source>Close</source>
      <translation>Schließen</translation>
    </message>
    <message>
      <source>Close this message</source>
      <translation>Diese Meldung schließen</translation>
    </message>
    <message>
      <source>No sound</source>
      <translation>Kein Klang</translation>
    </message>
    <message>
      <source>Nothing can be heard: no sound output is set up. Click to open the MIDI setup.</source>
      <translation>Nichts ist zu hören: Kein Klangausgang ist eingerichtet. Klicken, um die MIDI-Einrichtung zu öffnen.</translation>
    </message>
  </context>
  <context>
    <name>GuiPreferencesDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Dialog</translation>
    </message>
    <message>
      <source>Score Settings</source>
      <translation>Partitur</translation>
    </message>
    <message>
      <source>Show Note Names</source>
      <translation>Notennamen zeigen</translation>
    </message>
    <message>
      <source>Timing Markers</source>
      <translation>Zeitmarken</translation>
    </message>
    <message>
      <source>Follow stop point:</source>
      <translation>Haltepunkt beim Folgen:</translation>
    </message>
    <message>
      <source>Practice Settings</source>
      <translation>Üben</translation>
    </message>
    <message>
      <source>Count-in: one bar of clicks before playing and before each repetition</source>
      <translation>Einzählen: ein Takt Klicks vor dem Spielen und vor jeder Wiederholung</translation>
    </message>
    <message>
      <source>Metronome volume:</source>
      <translation>Lautstärke des Metronoms:</translation>
    </message>
    <message>
      <source>Parts and Hands</source>
      <translation>Stimmen und Hände</translation>
    </message>
    <message>
      <source>A part for each track, also where tracks share a channel</source>
      <translation>Eine Stimme für jede Spur, auch wo Spuren einen Kanal teilen</translation>
    </message>
    <message>
      <source>Tell the hands of a one-track piano apart by the music (off: split at middle C)</source>
      <translation>Die Hände eines Klaviers auf einer Spur nach der Musik trennen (aus: Teilung beim mittleren C)</translation>
    </message>
    <message>
      <source>These take effect when a song is opened.</source>
      <translation>Diese gelten ab dem nächsten geöffneten Stück.</translation>
    </message>
    <message>
      <source>Video Settings</source>
      <translation>Anzeige</translation>
    </message>
    <message>
      <source>Video optimisation</source>
      <translation>Anzeige optimieren</translation>
    </message>
    <message>
      <source>Preferences</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>Sprache</translation>
    </message>
    <message>
      <source>Language:</source>
      <translation>Sprache:</translation>
    </message>
    <message>
      <source>System language</source>
      <translation>Sprache des Systems</translation>
    </message>
    <message>
      <source>The language takes effect at the next start.</source>
      <translation>Die Sprache gilt ab dem nächsten Start.</translation>
    </message>
    <message>
      <source>Automatic (Recommended)</source>
      <translation>Automatisch (empfohlen)</translation>
    </message>
    <message>
      <source>On the Beat</source>
      <translation>Auf dem Schlag</translation>
    </message>
    <message>
      <source>After the Beat</source>
      <translation>Nach dem Schlag</translation>
    </message>
  </context>
  <context>
    <name>GuiSidePanel</name>
    <message>
      <source>Side Panel</source>
      <translation>Seitenleiste</translation>
    </message>
    <message>
      <source>Book:</source>
      <translation>Buch:</translation>
    </message>
    <message>
      <source>Song:</source>
      <translation>Stück:</translation>
    </message>
    <message>
      <source>Skill</source>
      <translation>Übungsart</translation>
    </message>
    <message>
      <source>Listen</source>
      <translation>Zuhören</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Folgt Ihnen</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Mitspielen</translation>
    </message>
    <message>
      <source>Hands</source>
      <translation>Hände</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Rechts</translation>
    </message>
    <message>
      <source>Both</source>
      <translation>Beide</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Links</translation>
    </message>
    <message>
      <source>Volume of your own notes: up louder, down softer</source>
      <translation>Lautstärke Ihrer eigenen Noten: nach oben lauter, nach unten leiser</translation>
    </message>
    <message>
      <source>Parts</source>
      <translation>Stimmen</translation>
    </message>
    <message>
      <source>Volume of the selected part against the rest of the song: up louder, down softer</source>
      <translation>Lautstärke der gewählten Stimme gegenüber dem Rest: nach oben lauter, nach unten leiser</translation>
    </message>
    <message>
      <source>Mute the currently selected part</source>
      <translation>Die gewählte Stimme stumm schalten</translation>
    </message>
    <message>
      <source>Mute your part when playing</source>
      <translation>Eigene Stimme stumm</translation>
    </message>
    <message>
      <source>Your piano's volume</source>
      <translation>Lautstärke Ihres Klaviers</translation>
    </message>
    <message>
      <source>Volume of the selected part</source>
      <translation>Lautstärke der gewählten Stimme</translation>
    </message>
  </context>
  <context>
    <name>GuiSongDetailsDialog</name>
    <message>
      <source>Notes right</source>
      <translation>Richtige Noten</translation>
    </message>
    <message>
      <source>Dialog</source>
      <translation>Dialog</translation>
    </message>
    <message>
      <source>TextLabel</source>
      <translation>TextLabel</translation>
    </message>
    <message>
      <source> Song Details</source>
      <translation> Angaben zum Stück</translation>
    </message>
    <message>
      <source>Right Hand Channel:</source>
      <translation>Kanal der rechten Hand:</translation>
    </message>
    <message>
      <source>Left Hand Channel:</source>
      <translation>Kanal der linken Hand:</translation>
    </message>
    <message>
      <source>Song Details</source>
      <translation>Angaben zum Stück</translation>
    </message>
    <message>
      <source>Date</source>
      <translation>Datum</translation>
    </message>
    <message>
      <source>Mode</source>
      <translation>Modus</translation>
    </message>
    <message>
      <source>Hand</source>
      <translation>Hand</translation>
    </message>
    <message>
      <source>Speed</source>
      <translation>Tempo</translation>
    </message>
    <message>
      <source>Accuracy</source>
      <translation>Genauigkeit</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Rechts</translation>
    </message>
    <message>
      <source>Wrong</source>
      <translation>Falsch</translation>
    </message>
    <message>
      <source>Late</source>
      <translation>Zu spät</translation>
    </message>
    <message>
      <source>Missed</source>
      <translation>Verpasst</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Zeit</translation>
    </message>
    <message>
      <source>No song open</source>
      <translation>Kein Stück geöffnet</translation>
    </message>
    <message>
      <source>No finished runs yet</source>
      <translation>Noch keine beendeten Durchgänge</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Links</translation>
    </message>
    <message>
      <source>Both</source>
      <translation>Beide</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Mitspielen</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Folgt Ihnen</translation>
    </message>
    <message>
      <source>Right</source>
      <comment>notes played right</comment>
      <translation>Richtig</translation>
    </message>
  </context>
  <context>
    <name>GuiTopBar</name>
    <message>
      <source>Top Bar</source>
      <translation>Obere Leiste</translation>
    </message>
    <message>
      <source>Start playing music from the start</source>
      <translation>Die Musik von Anfang an spielen</translation>
    </message>
    <message>
      <source>Home</source>
      <translation>Home</translation>
    </message>
    <message>
      <source>Start and stop playing music</source>
      <translation>Die Musik starten und anhalten</translation>
    </message>
    <message>
      <source>Space</source>
      <translation>Space</translation>
    </message>
    <message>
      <source>Speed:</source>
      <translation>Tempo:</translation>
    </message>
    <message>
      <source>Key:</source>
      <translation>Tonart:</translation>
    </message>
    <message>
      <source>Transpose:</source>
      <translation>Transponieren:</translation>
    </message>
    <message>
      <source>Start Bar:</source>
      <translation>Starttakt:</translation>
    </message>
    <message>
      <source>Start from here: the bar playing now becomes the start bar</source>
      <translation>Von hier beginnen: Der gerade gespielte Takt wird der Starttakt</translation>
    </message>
    <message>
      <source>Major</source>
      <translation>Dur</translation>
    </message>
    <message>
      <source>Minor</source>
      <translation>Moll</translation>
    </message>
    <message>
      <source>Repeat bars: how many bars play again and again from the start bar</source>
      <translation>Takte wiederholen: wie viele Takte ab dem Starttakt immer wieder spielen</translation>
    </message>
    <message>
      <source>Metronome</source>
      <translation>Metronom</translation>
    </message>
    <message>
      <source>Ctrl+M</source>
      <translation>Ctrl+M</translation>
    </message>
    <message>
      <source>Metronome on or off (Ctrl+M)</source>
      <translation>Metronom ein oder aus (Strg+M)</translation>
    </message>
    <message>
      <source>Practice</source>
      <translation>Üben</translation>
    </message>
    <message>
      <source>Speed up after</source>
      <translation>Schneller nach</translation>
    </message>
    <message>
      <source>While bars repeat: after this many repetitions in a row at 90 % accuracy or better, the speed rises by 5, up to 100 %</source>
      <translation>Während Takte wiederholt werden: Nach so vielen Wiederholungen in Folge mit mindestens 90 % Genauigkeit steigt das Tempo um 5, bis 100 %</translation>
    </message>
    <message>
      <source> loops</source>
      <translation> Runden</translation>
    </message>
    <message>
      <source>Playing music from the beginning</source>
      <translation>Die Musik spielt von Anfang an</translation>
    </message>
  </context>
  <context>
    <name>QObject</name>
    <message>
      <source>OpenGL support</source>
      <translation>OpenGL-Unterstützung</translation>
    </message>
    <message>
      <source>This system does not support OpenGL which is needed to run Keyvane.</source>
      <translation>Dieses System unterstützt kein OpenGL, das Keyvane braucht.</translation>
    </message>
  </context>
  <context>
    <name>StartupOptions</name>
    <message>
      <source>no such file</source>
      <translation>Datei nicht vorhanden</translation>
    </message>
    <message>
      <source>it is a folder, not a MIDI file</source>
      <translation>es ist ein Ordner, keine MIDI-Datei</translation>
    </message>
    <message>
      <source>it is not a regular file</source>
      <translation>es ist keine gewöhnliche Datei</translation>
    </message>
    <message>
      <source>it cannot be read (%1)</source>
      <translation>sie kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
      <source>Cannot open "%1": %2</source>
      <translation>„%1“ lässt sich nicht öffnen: %2</translation>
    </message>
  </context>
  <context>
    <name>Window</name>
    <message>
      <source>Keyvane</source>
      <translation>Keyvane</translation>
    </message>
    <message>
      <source>The speed-up raises speeds below %1 %: lower the speed to use it</source>
      <translation>Das Beschleunigen hebt nur Tempi unter %1 % an: Senken Sie das Tempo, um es zu nutzen</translation>
    </message>
    <message>
      <source>&amp;Open...</source>
      <translation>Ö&amp;ffnen …</translation>
    </message>
    <message>
      <source>Ctrl+O</source>
      <translation>Ctrl+O</translation>
    </message>
    <message>
      <source>Open an existing file</source>
      <translation>Eine vorhandene Datei öffnen</translation>
    </message>
    <message>
      <source>E&amp;xit</source>
      <translation>&amp;Beenden</translation>
    </message>
    <message>
      <source>Ctrl+Q</source>
      <translation>Ctrl+Q</translation>
    </message>
    <message>
      <source>Exit the application</source>
      <translation>Das Programm beenden</translation>
    </message>
    <message>
      <source>&amp;About</source>
      <translation>Ü&amp;ber</translation>
    </message>
    <message>
      <source>Show the application's About box</source>
      <translation>Informationen über das Programm zeigen</translation>
    </message>
    <message>
      <source>&amp;Midi Setup ...</source>
      <translation>&amp;MIDI-Einrichtung …</translation>
    </message>
    <message>
      <source>Ctrl+S</source>
      <translation>Ctrl+S</translation>
    </message>
    <message>
      <source>Setup the Midi input and output</source>
      <translation>MIDI-Eingang und -Ausgang einrichten</translation>
    </message>
    <message>
      <source>&amp;Keyboard setting ...</source>
      <translation>&amp;Tastatur …</translation>
    </message>
    <message>
      <source>Ctrl+K</source>
      <translation>Ctrl+K</translation>
    </message>
    <message>
      <source>&amp;Show/Hide the side panel</source>
      <translation>&amp;Seitenleiste zeigen/verbergen</translation>
    </message>
    <message>
      <source>F11</source>
      <translation>F11</translation>
    </message>
    <message>
      <source>Piano Keyboard</source>
      <translation>Klaviertastatur</translation>
    </message>
    <message>
      <source>Fingering</source>
      <translation>Fingersatz</translation>
    </message>
    <message>
      <source>Show the fingers the score writes by the notes and on the piano keyboard</source>
      <translation>Den Fingersatz der Partitur bei den Noten und auf der Klaviertastatur zeigen</translation>
    </message>
    <message>
      <source>&amp;Preferences ...</source>
      <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
      <source>Ctrl+P</source>
      <translation>Ctrl+P</translation>
    </message>
    <message>
      <source>&amp;Song Details ...</source>
      <translation>&amp;Angaben zum Stück …</translation>
    </message>
    <message>
      <source>Ctrl+D</source>
      <translation>Ctrl+D</translation>
    </message>
    <message>
      <source>Shift+F1</source>
      <translation>Shift+F1</translation>
    </message>
    <message>
      <source>Alt+F1</source>
      <translation>Alt+F1</translation>
    </message>
    <message>
      <source>&amp;File</source>
      <translation>&amp;Datei</translation>
    </message>
    <message>
      <source>Open &amp;Recent</source>
      <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
      <source>&amp;View</source>
      <translation>&amp;Ansicht</translation>
    </message>
    <message>
      <source>Set&amp;up</source>
      <translation>Ein&amp;richtung</translation>
    </message>
    <message>
      <source>&amp;Help</source>
      <translation>&amp;Hilfe</translation>
    </message>
    <message>
      <source>About</source>
      <translation>Über</translation>
    </message>
    <message>
      <source>&lt;b&gt;Keyvane - Version %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Practise the piano: &lt;b&gt;listen&lt;/b&gt;, then &lt;b&gt;play&lt;/b&gt; along with the music.&lt;br&gt;&lt;br&gt;Copyright (c) the Keyvane developers.&lt;br&gt;&lt;br&gt;This program is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 3 of the License, or (at your option) any later version.&lt;br&gt;&lt;br&gt;MIDI input and output go through the RtMidi library by Gary P. Scavone.</source>
      <translation>&lt;b&gt;Keyvane – Version %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Klavier üben: erst &lt;b&gt;zuhören&lt;/b&gt;, dann mit der Musik &lt;b&gt;mitspielen&lt;/b&gt;.&lt;br&gt;&lt;br&gt;Copyright (c) die Keyvane-Entwickler.&lt;br&gt;&lt;br&gt;Dieses Programm ist freie Software: Sie können es unter den Bedingungen der GNU General Public License, wie von der Free Software Foundation veröffentlicht, weitergeben und/oder ändern, entweder gemäß Version 3 der Lizenz oder (nach Ihrer Wahl) jeder späteren Version.&lt;br&gt;&lt;br&gt;MIDI-Ein- und -Ausgabe laufen über die Bibliothek RtMidi von Gary P. Scavone.</translation>
    </message>
    <message>
      <source>Open Midi File</source>
      <translation>MIDI-Datei öffnen</translation>
    </message>
    <message>
      <source>Songs (%1)</source>
      <translation>Lieder (%1)</translation>
    </message>
    <message>
      <source>MusicXML Scores (*.musicxml *.mxl *.xml)</source>
      <translation>MusicXML-Partituren (*.musicxml *.mxl *.xml)</translation>
    </message>
    <message>
      <source>Midi Files (*.mid *.midi *.kar)</source>
      <translation>MIDI-Dateien (*.mid *.midi *.kar)</translation>
    </message>
    <message>
      <source>Speed up: %1 %</source>
      <translation>Schneller: %1 %</translation>
    </message>
  </context>
</TS>