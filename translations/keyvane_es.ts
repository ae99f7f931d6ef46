<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en">
  <context>
    <name>CGLView</name>
    <message>
      <source>Accuracy:</source>
      <translation>Precisión:</translation>
    </message>
    <message>
      <source>Song: </source>
      <translation>Pieza: </translation>
    </message>
    <message>
      <source>%1 %</source>
      <translation>%1 %</translation>
    </message>
    <message>
      <source>Bar: </source>
      <translation>Compás: </translation>
    </message>
  </context>
  <context>
    <name>CRunSummary</name>
    <message>
      <source>Notes right</source>
      <translation>Notas correctas</translation>
    </message>
    <message>
      <source>This run: a new best!</source>
      <translation>Esta pasada: ¡un nuevo récord!</translation>
    </message>
    <message>
      <source>Best: this run</source>
      <translation>Mejor: esta pasada</translation>
    </message>
    <message>
      <source>Left hand</source>
      <translation>Mano izquierda</translation>
    </message>
    <message>
      <source>Right hand</source>
      <translation>Mano derecha</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Acompañar</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Le sigue</translation>
    </message>
    <message>
      <source>right hand</source>
      <translation>mano derecha</translation>
    </message>
    <message>
      <source>left hand</source>
      <translation>mano izquierda</translation>
    </message>
    <message>
      <source>both hands</source>
      <translation>ambas manos</translation>
    </message>
    <message>
      <source>Wrong</source>
      <translation>Erróneas</translation>
    </message>
    <message>
      <source>Late</source>
      <translation>Tarde</translation>
    </message>
    <message>
      <source>Missed</source>
      <translation>Perdidas</translation>
    </message>
    <message>
      <source>Accuracy</source>
      <translation>Precisión</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Tiempo</translation>
    </message>
    <message>
      <source>%1, %2, speed %3 %</source>
      <translation>%1, %2, velocidad %3 %</translation>
    </message>
    <message>
      <source>This run</source>
      <translation>Esta vez</translation>
    </message>
    <message>
      <source>Previous (%1)</source>
      <translation>Anterior (%1)</translation>
    </message>
    <message>
      <source>Previous: none yet</source>
      <translation>Anterior: ninguna todavía</translation>
    </message>
    <message>
      <source>Best (%1)</source>
      <translation>Mejor (%1)</translation>
    </message>
    <message>
      <source>1 low note was played for you: it is below your keyboard's range.</source>
      <translation>Se tocó 1 nota grave por usted: está por debajo de la extensión de su teclado.</translation>
    </message>
    <message>
      <source>%1 low notes were played for you: they are below your keyboard's range.</source>
      <translation>Se tocaron %1 notas graves por usted: están por debajo de la extensión de su teclado.</translation>
    </message>
    <message>
      <source>1 high note was played for you: it is above your keyboard's range.</source>
      <translation>Se tocó 1 nota aguda por usted: está por encima de la extensión de su teclado.</translation>
    </message>
    <message>
      <source>%1 high notes were played for you: they are above your keyboard's range.</source>
      <translation>Se tocaron %1 notas agudas por usted: están por encima de la extensión de su teclado.</translation>
    </message>
    <message>
      <source>Press any key or click to close</source>
      <translation>Pulse una tecla o haga clic para cerrar</translation>
    </message>
    <message>
      <source>Right</source>
      <comment>notes played right</comment>
      <translation>Correctas</translation>
    </message>
  </context>
  <context>
    <name>CSettings</name>
    <message>
      <source>a folder</source>
      <translation>una carpeta</translation>
    </message>
    <message>
      <source>missing</source>
      <translation>no existe</translation>
    </message>
    <message>
      <source>a device, a pipe or a socket</source>
      <translation>un dispositivo, una tubería o un socket</translation>
    </message>
  </context>
  <context>
    <name>GuiBarRuler</name>
    <message>
      <source>Bars of the song: click to start from a bar, drag over bars to repeat them.
Right-click or Escape to stop repeating. Left and Right move the start bar;
with Shift they change the repeated bars.</source>
      <translation>Compases de la pieza: haga clic para empezar en un compás, arrastre sobre compases para repetirlos.
Clic derecho o Escape deja de repetir. Izquierda y Derecha mueven el compás inicial;
con Mayús cambian los compases repetidos.</translation>
    </message>
    <message>
      <source>Start From This Bar</source>
      <translation>Empezar en este compás</translation>
    </message>
    <message>
      <source>Stop Repeating Bars</source>
      <translation>Dejar de repetir compases</translation>
    </message>
  </context>
  <context>
    <name>GuiKeyboardSetupDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Diálogo</translation>
    </message>
    <message>
      <source>Setup Your Piano Keyboard</source>
      <translation>Configure su teclado de piano</translation>
    </message>
    <message>
      <source>Right Notes</source>
      <translation>Notas correctas</translation>
    </message>
    <message>
      <source>sound:</source>
      <translation>sonido:</translation>
    </message>
    <message>
      <source>volume:</source>
      <translation>volumen:</translation>
    </message>
    <message>
      <source>%</source>
      <translation>%</translation>
    </message>
    <message>
      <source>Test</source>
      <translation>Probar</translation>
    </message>
    <message>
      <source>Wrong Notes</source>
      <translation>Notas erróneas</translation>
    </message>
    <message>
      <source>Keyboard Note Range</source>
      <translation>Extensión del teclado</translation>
    </message>
    <message>
      <source>Lowest Note:</source>
      <translation>Nota más grave:</translation>
    </message>
    <message>
      <source>The note number between 0 and 127</source>
      <translation>El número de nota entre 0 y 127</translation>
    </message>
    <message>
      <source>000; </source>
      <translation>000; </translation>
    </message>
    <message>
      <source>Highest Note:</source>
      <translation>Nota más aguda:</translation>
    </message>
    <message>
      <source>Reset</source>
      <translation>Restablecer</translation>
    </message>
    <message>
      <source>Piano Keyboard Settings</source>
      <translation>Ajustes del teclado de piano</translation>
    </message>
    <message>
      <source>Choose the right and wrong sound for your playing.</source>
      <translation>Elija el sonido de las notas correctas y de las erróneas.</translation>
    </message>
    <message>
      <source>You can use the PC keyboard instead of a MIDI keyboard; 'x' is middle C.</source>
      <translation>Puede usar el teclado del ordenador en lugar de un teclado MIDI; 'x' es el do central.</translation>
    </message>
    <message>
      <source>Opps, you have &lt;b&gt;0 notes&lt;/b&gt; on your keyboard!</source>
      <translation>¡Vaya, su teclado tiene &lt;b&gt;0 notas&lt;/b&gt;!</translation>
    </message>
    <message>
      <source>Your keyboard range is &lt;b&gt;octaves %1&lt;/b&gt; and &lt;b&gt;semitones %2&lt;/b&gt;; 60 is middle C.</source>
      <translation>La extensión de su teclado es de &lt;b&gt;%1 octavas&lt;/b&gt; y &lt;b&gt;%2 semitonos&lt;/b&gt;; 60 es el do central.</translation>
    </message>
  </context>
  <context>
    <name>GuiLoopingPopup</name>
    <message>
      <source>Form</source>
      <translation>Formulario</translation>
    </message>
    <message>
      <source>Repeat Bars:</source>
      <translation>Repetir compases:</translation>
    </message>
    <message>
      <source>End bar</source>
      <translation>Compás final</translation>
    </message>
    <message>
      <source>Repeat End Bar: </source>
      <translation>Compás final de la repetición: </translation>
    </message>
    <message>
      <source>Repeat Bar is disabled</source>
      <translation>La repetición está desactivada</translation>
    </message>
  </context>
  <context>
    <name>GuiMicrophoneSetup</name>
    <message>
      <source>Microphone</source>
      <translation>Micrófono</translation>
    </message>
    <message>
      <source>Calibrate</source>
      <translation>Calibrar</translation>
    </message>
    <message>
      <source>Wear headphones, or mute your own part in the built-in synthesizer, so that the accompaniment is not heard as your playing.</source>
      <translation>Use auriculares, o silencie su propia parte en el sintetizador integrado, para que el acompañamiento no se tome por su interpretación.</translation>
    </message>
    <message>
      <source>Device:</source>
      <translation>Dispositivo:</translation>
    </message>
    <message>
      <source>Level:</source>
      <translation>Nivel:</translation>
    </message>
    <message>
      <source>Default</source>
      <translation>Predeterminado</translation>
    </message>
    <message>
      <source>Calibrate once in the room you play in: a few seconds of silence, then three notes.</source>
      <translation>Calibre una vez en la sala donde toca: unos segundos de silencio y luego tres notas.</translation>
    </message>
    <message>
      <source>The microphone cannot be opened; the log says why.</source>
      <translation>No se puede abrir el micrófono; el registro dice por qué.</translation>
    </message>
    <message>
      <source>Quiet, please: listening to the room ...</source>
      <translation>Silencio, por favor: escuchando la sala…</translation>
    </message>
    <message>
      <source>Now play C4, E4 and G4 (middle C, then the E and the G above it), one after another ...</source>
      <translation>Toque ahora do4, mi4 y sol4 (el do central y luego el mi y el sol de encima), uno tras otro…</translation>
    </message>
    <message>
      <source>Room %1 dB, piano %2 dB: </source>
      <translation>Sala %1 dB, piano %2 dB: </translation>
    </message>
    <message>
      <source>the piano is heard well.</source>
      <translation>el piano se oye bien.</translation>
    </message>
    <message>
      <source>the piano is hardly louder than the room; bring the microphone nearer to it.</source>
      <translation>el piano apenas suena más fuerte que la sala; acerque el micrófono.</translation>
    </message>
  </context>
  <context>
    <name>GuiMidiSettingsDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Diálogo</translation>
    </message>
    <message>
      <source>Select the MIDI devices</source>
      <translation>Elija los dispositivos MIDI</translation>
    </message>
    <message>
      <source>Midi Input Device:</source>
      <translation>Entrada MIDI:</translation>
    </message>
    <message>
      <source>Midi Output Device:</source>
      <translation>Salida MIDI:</translation>
    </message>
    <message>
      <source>Latency</source>
      <translation>Latencia</translation>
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
      <translation>Elegir…</translation>
    </message>
    <message>
      <source>Test</source>
      <translation>Probar</translation>
    </message>
  </context>
  <context>
    <name>GuiMidiSetupDialog</name>
    <message>
      <source>Midi Setup</source>
      <translation>Configuración MIDI</translation>
    </message>
    <message>
      <source>None (PC Keyboard)</source>
      <translation>Ninguna (teclado del ordenador)</translation>
    </message>
    <message>
      <source>None</source>
      <translation>Ninguna</translation>
    </message>
    <message>
      <source>none found</source>
      <translation>no se encontró ninguna</translation>
    </message>
    <message>
      <source>If you don't have a MIDI keyboard you can use the PC keyboard; 'x' is middle C.</source>
      <translation>Si no tiene un teclado MIDI puede usar el teclado del ordenador; 'x' es el do central.</translation>
    </message>
    <message>
      <source>The use of Midi Through is not recommended!</source>
      <translation>¡No se recomienda usar Midi Through!</translation>
    </message>
    <message>
      <source>Midi Input Device: </source>
      <translation>Entrada MIDI: </translation>
    </message>
    <message>
      <source>No Sound Output Device selected; Choose a Midi Output Device </source>
      <translation>No hay salida de sonido elegida; elija una salida MIDI </translation>
    </message>
    <message>
      <source>Choose "%1" to hear the music through this computer.</source>
      <translation>Elija «%1» para oír la música en este ordenador.</translation>
    </message>
    <message>
      <source>Note: the Microsoft SW Synth introduces an unwanted delay!</source>
      <translation>Nota: ¡el Microsoft SW Synth añade un retraso no deseado!</translation>
    </message>
    <message>
      <source>Midi Output Device: </source>
      <translation>Salida MIDI: </translation>
    </message>
    <message>
      <source>%1 mSec</source>
      <translation>%1 ms</translation>
    </message>
    <message>
      <source>Choose a SoundFont</source>
      <translation>Elegir una SoundFont</translation>
    </message>
    <message>
      <source>SoundFont files (*.sf2 *.sf3)</source>
      <translation>Archivos SoundFont (*.sf2 *.sf3)</translation>
    </message>
    <message>
      <source>The built-in synthesizer cannot sound: no audio output answers (JACK, PipeWire, PulseAudio or ALSA). Install pipewire-pulse, or choose a MIDI output.</source>
      <translation>El sintetizador integrado no puede sonar: ninguna salida de audio responde (JACK, PipeWire, PulseAudio o ALSA). Instale pipewire-pulse o elija una salida MIDI.</translation>
    </message>
    <message>
      <source>The built-in synthesizer has no SoundFont: install fluid-soundfont-gm, or choose a SoundFont file.</source>
      <translation>El sintetizador integrado no tiene SoundFont: instale fluid-soundfont-gm o elija un archivo SoundFont.</translation>
    </message>
    <message>
      <source>The built-in synthesizer cannot use the SoundFont file: it is missing or no SoundFont. Choose another SoundFont file.</source>
      <translation>El sintetizador integrado no puede usar el archivo SoundFont: no existe o no es una SoundFont. Elija otro archivo SoundFont.</translation>
    </message>
    <message>
      <source>Test: "%1" cannot be opened; nothing was played.</source>
      <translation>Prueba: no se puede abrir «%1»; no se tocó nada.</translation>
    </message>
    <message>
      <source>Test: played C-E-G on "%1", channel %2. Heard nothing? Check that it is switched on and turned up.</source>
      <translation>Prueba: se tocó do-mi-sol en «%1», canal %2. ¿No oyó nada? Compruebe que está encendido y con volumen.</translation>
    </message>
    <message>
      <source>The MIDI output "%1" cannot be opened.</source>
      <translation>No se puede abrir la salida MIDI «%1».</translation>
    </message>
    <message>
      <source>No sound</source>
      <translation>Sin sonido</translation>
    </message>
    <message>
      <source>You can still practise and see your notes on the score, without hearing them. "No sound" above the score opens this setup again.</source>
      <translation>Aún puede practicar y ver sus notas en la partitura, sin oírlas. «Sin sonido» encima de la partitura vuelve a abrir esta configuración.</translation>
    </message>
    <message>
      <source>Go On Without Sound</source>
      <translation>Seguir sin sonido</translation>
    </message>
    <message>
      <source>Choose Another Output</source>
      <translation>Elegir otra salida</translation>
    </message>
    <message>
      <source>Enter a value for the latency fix in milliseconds</source>
      <translation>Compensación de latencia en milisegundos</translation>
    </message>
    <message>
      <source>The latency fix works by running the music ahead of what you&lt;br&gt;are playing to counteract the delay within the sound generator.&lt;br&gt;&lt;br&gt;You will need a piano &lt;b&gt;with speakers&lt;/b&gt; that are &lt;b&gt;turned up&lt;/b&gt;.&lt;br&gt;&lt;br&gt;Enter the time in milliseconds for the delay (1000 mSec = 1 sec)&lt;br&gt;(For the Microsoft GS Wavetable SW Synth try a value of 150)&lt;br&gt;If you are not sure enter a value of zero.</source>
      <translation>La compensación de latencia adelanta la música respecto a lo que&lt;br&gt;toca para contrarrestar el retraso del generador de sonido.&lt;br&gt;&lt;br&gt;Necesita un piano &lt;b&gt;con altavoces&lt;/b&gt; que estén &lt;b&gt;con volumen&lt;/b&gt;.&lt;br&gt;&lt;br&gt;Introduzca el retraso en milisegundos (1000 ms = 1 s)&lt;br&gt;(Para el Microsoft GS Wavetable SW Synth pruebe con 150)&lt;br&gt;Si no está seguro, introduzca cero.</translation>
    </message>
    <message>
      <source>The MIDI input "%1" cannot be opened.</source>
      <translation>No se puede abrir la entrada MIDI «%1».</translation>
    </message>
  </context>
  <context>
    <name>GuiNoticeBar</name>
    <message>
      <source>Close</source>
      <translation>Cerrar</translation>
    </message>
    <message>
      <source>Close this message</source>
      <translation>Cerrar este mensaje</translation>
    </message>
    <message>
      <source>No sound</source>
      <translation>Sin sonido</translation>
    </message>
    <message>
      <source>Nothing can be heard: no sound output is set up. Click to open the MIDI setup.</source>
      <translation>No se oye nada: no hay ninguna salida de sonido configurada. Haga clic para abrir la configuración MIDI.</translation>
    </message>
  </context>
  <context>
    <name>GuiPreferencesDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Diálogo</translation>
    </message>
    <message>
      <source>Score Settings</source>
      <translation>Partitura</translation>
    </message>
    <message>
      <source>Show Note Names</source>
      <translation>Mostrar el nombre de las notas</translation>
    </message>
    <message>
      <source>Timing Markers</source>
      <translation>Marcas de tiempo</translation>
    </message>
    <message>
      <source>Follow stop point:</source>
      <translation>Punto de espera al seguir:</translation>
    </message>
    <message>
      <source>Practice Settings</source>
      <translation>Práctica</translation>
    </message>
    <message>
      <source>Count-in: one bar of clicks before playing and before each repetition</source>
      <translation>Cuenta previa: un compás de clics antes de tocar y antes de cada repetición</translation>
    </message>
    <message>
      <source>Metronome volume:</source>
      <translation>Volumen del metrónomo:</translation>
    </message>
    <message>
      <source>Parts and Hands</source>
      <translation>Partes y manos</translation>
    </message>
    <message>
      <source>A part for each track, also where tracks share a channel</source>
      <translation>Una parte por pista, también cuando varias pistas comparten un canal</translation>
    </message>
    <message>
      <source>Tell the hands of a one-track piano apart by the music (off: split at middle C)</source>
      <translation>Separar según la música las manos de un piano en una sola pista (desactivado: división en el do central)</translation>
    </message>
    <message>
      <source>These take effect when a song is opened.</source>
      <translation>Se aplican a la próxima pieza que se abra.</translation>
    </message>
    <message>
      <source>Video Settings</source>
      <translation>Pantalla</translation>
    </message>
    <message>
      <source>Video optimisation</source>
      <translation>Optimización de la pantalla</translation>
    </message>
    <message>
      <source>Preferences</source>
      <translation>Preferencias</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>Idioma</translation>
    </message>
    <message>
      <source>Language:</source>
      <translation>Idioma:</translation>
    </message>
    <message>
      <source>System language</source>
      <translation>Idioma del sistema</translation>
    </message>
    <message>
      <source>The language takes effect at the next start.</source>
      <translation>El idioma se aplica en el próximo inicio.</translation>
    </message>
    <message>
      <source>Automatic (Recommended)</source>
      <translation>Automático (recomendado)</translation>
    </message>
    <message>
      <source>On the Beat</source>
      <translation>En el tiempo</translation>
    </message>
    <message>
      <source>After the Beat</source>
      <translation>Después del tiempo</translation>
    </message>
  </context>
  <context>
    <name>GuiSidePanel</name>
    <message>
      <source>Side Panel</source>
      <translation>Panel lateral</translation>
    </message>
    <message>
      <source>Book:</source>
      <translation>Libro:</translation>
    </message>
    <message>
      <source>Song:</source>
      <translation>Pieza:</translation>
    </message>
    <message>
      <source>Skill</source>
      <translation>Modo</translation>
    </message>
    <message>
      <source>Listen</source>
      <translation>Escuchar</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Le sigue</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Acompañar</translation>
    </message>
    <message>
      <source>Hands</source>
      <translation>Manos</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Dcha.</translation>
    </message>
    <message>
      <source>Both</source>
      <translation>Ambas</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Izqda.</translation>
    </message>
    <message>
      <source>Volume of your own notes: up louder, down softer</source>
      <translation>Volumen de sus propias notas: arriba más fuerte, abajo más suave</translation>
    </message>
    <message>
      <source>Parts</source>
      <translation>Partes</translation>
    </message>
    <message>
      <source>Volume of the selected part against the rest of the song: up louder, down softer</source>
      <translation>Volumen de la parte elegida frente al resto de la pieza: arriba más fuerte, abajo más suave</translation>
    </message>
    <message>
      <source>Mute the currently selected part</source>
      <translation>Silenciar la parte elegida</translation>
    </message>
    <message>
      <source>Mute your part when playing</source>
      <translation>Silenciar su parte al tocar</translation>
    </message>
    <message>
      <source>Your piano's volume</source>
      <translation>Volumen de su piano</translation>
    </message>
    <message>
      <source>Volume of the selected part</source>
      <translation>Volumen de la parte elegida</translation>
    </message>
  </context>
  <context>
    <name>GuiSongDetailsDialog</name>
    <message>
      <source>Notes right</source>
      <translation>Notas correctas</translation>
    </message>
    <message>
      <source>Dialog</source>
      <translation>Diálogo</translation>
    </message>
    <message>
      <source>TextLabel</source>
      <translation>TextLabel</translation>
    </message>
    <message>
      <source> Song Details</source>
      <translation> Detalles de la pieza</translation>
    </message>
    <message>
      <source>Right Hand Channel:</source>
      <translation>Canal de la mano derecha:</translation>
    </message>
    <message>
      <source>Left Hand Channel:</source>
      <translation>Canal de la mano izquierda:</translation>
    </message>
    <message>
      <source>Song Details</source>
      <translation>Detalles de la pieza</translation>
    </message>
    <message>
      <source>Date</source>
      <translation>Fecha</translation>
    </message>
    <message>
      <source>Mode</source>
      <translation>Modo</translation>
    </message>
    <message>
      <source>Hand</source>
      <translation>Mano</translation>
    </message>
    <message>
      <source>Speed</source>
      <translation>Velocidad</translation>
    </message>
    <message>
      <source>Accuracy</source>
      <translation>Precisión</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Dcha.</translation>
    </message>
    <message>
      <source>Wrong</source>
      <translation>Erróneas</translation>
    </message>
    <message>
      <source>Late</source>
      <translation>Tarde</translation>
    </message>
    <message>
      <source>Missed</source>
      <translation>Perdidas</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Tiempo</translation>
    </message>
    <message>
      <source>No song open</source>
      <translation>Ninguna pieza abierta</translation>
    </message>
    <message>
      <source>No finished runs yet</source>
      <translation>Todavía no hay ninguna vez terminada</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Izqda.</translation>
    </message>
    <message>
      <source>Both</source>
      <translation>Ambas</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Acompañar</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Le sigue</translation>
    </message>
    <message>
      <source>Right</source>
      <comment>notes played right</comment>
      <translation>Correctas</translation>
    </message>
  </context>
  <context>
    <name>GuiTopBar</name>
    <message>
      <source>Top Bar</source>
      <translation>Barra superior</translation>
    </message>
    <message>
      <source>Start playing music from the start</source>
      <translation>Tocar la música desde el principio</translation>
    </message>
    <message>
      <source>Home</source>
      <translation>Home</translation>
    </message>
    <message>
      <source>Start and stop playing music</source>
      <translation>Iniciar y detener la música</translation>
    </message>
    <message>
      <source>Space</source>
      <translation>Space</translation>
    </message>
    <message>
      <source>Speed:</source>
      <translation>Velocidad:</translation>
    </message>
    <message>
      <source>Key:</source>
      <translation>Tonalidad:</translation>
    </message>
    <message>
      <source>Transpose:</source>
      <translation>Transportar:</translation>
    </message>
    <message>
      <source>Start Bar:</source>
      <translation>Compás inicial:</translation>
    </message>
    <message>
      <source>Start from here: the bar playing now becomes the start bar</source>
      <translation>Empezar aquí: el compás que suena ahora pasa a ser el compás inicial</translation>
    </message>
    <message>
      <source>Major</source>
      <translation>Mayor</translation>
    </message>
    <message>
      <source>Minor</source>
      <translation>Menor</translation>
    </message>
    <message>
      <source>Repeat bars: how many bars play again and again from the start bar</source>
      <translation>Repetir compases: cuántos compases suenan una y otra vez desde el compás inicial</translation>
    </message>
    <message>
      <source>Metronome</source>
      <translation>Metrónomo</translation>
    </message>
    <message>
      <source>Ctrl+M</source>
      <translation>Ctrl+M</translation>
    </message>
    <message>
      <source>Metronome on or off (Ctrl+M)</source>
      <translation>Metrónomo sí o no (Ctrl+M)</translation>
    </message>
    <message>
      <source>Practice</source>
      <translation>Práctica</translation>
    </message>
    <message>
      <source>Speed up after</source>
      <translation>Acelerar tras</translation>
    </message>
    <message>
      <source>While bars repeat: after this many repetitions in a row at 90 % accuracy or better, the speed rises by 5, up to 100 %</source>
      <translation>Mientras se repiten compases: tras este número de repeticiones seguidas con un 90 % de precisión o más, la velocidad sube 5, hasta el 100 %</translation>
    </message>
    <message>
      <source> loops</source>
      <translation> vueltas</translation>
    </message>
    <message>
      <source>Playing music from the beginning</source>
      <translation>La música suena desde el principio</translation>
    </message>
  </context>
  <context>
    <name>QObject</name>
    <message>
      <source>OpenGL support</source>
      <translation>Compatibilidad con OpenGL</translation>
    </message>
    <message>
      <source>This system does not support OpenGL which is needed to run Keyvane.</source>
      <translation>Este sistema no admite OpenGL, que Keyvane necesita.</translation>
    </message>
  </context>
  <context>
    <name>StartupOptions</name>
    <message>
      <source>no such file</source>
      <translation>no existe el archivo</translation>
    </message>
    <message>
      <source>it is a folder, not a MIDI file</source>
      <translation>es una carpeta, no un archivo MIDI</translation>
    </message>
    <message>
      <source>it is not a regular file</source>
      <translation>no es un archivo normal</translation>
    </message>
    <message>
      <source>it cannot be read (%1)</source>
      <translation>no se puede leer (%1)</translation>
    </message>
    <message>
      <source>Cannot open "%1": %2</source>
      <translation>No se puede abrir «%1»: %2</translation>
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
      <translation>La aceleración solo sube velocidades por debajo del %1 %: baje la velocidad para usarla</translation>
    </message>
    <message>
      <source>&amp;Open...</source>
      <translation>&amp;Abrir…</translation>
    </message>
    <message>
      <source>Ctrl+O</source>
      <translation>Ctrl+O</translation>
    </message>
    <message>
      <source>Open an existing file</source>
      <translation>Abrir un archivo existente</translation>
    </message>
    <message>
      <source>E&amp;xit</source>
      <translation>&amp;Salir</translation>
    </message>
    <message>
      <source>Ctrl+Q</source>
      <translation>Ctrl+Q</translation>
    </message>
    <message>
      <source>Exit the application</source>
      <translation>Salir del programa</translation>
    </message>
    <message>
      <source>&amp;About</source>
      <translation>A&amp;cerca de</translation>
    </message>
    <message>
      <source>Show the application's About box</source>
      <translation>Mostrar la información del programa</translation>
    </message>
    <message>
      <source>&amp;Midi Setup ...</source>
      <translation>Configuración &amp;MIDI…</translation>
    </message>
    <message>
      <source>Ctrl+S</source>
      <translation>Ctrl+S</translation>
    </message>
    <message>
      <source>Setup the Midi input and output</source>
      <translation>Configurar la entrada y la salida MIDI</translation>
    </message>
    <message>
      <source>&amp;Keyboard setting ...</source>
      <translation>Ajustes del &amp;teclado…</translation>
    </message>
    <message>
      <source>Ctrl+K</source>
      <translation>Ctrl+K</translation>
    </message>
    <message>
      <source>&amp;Show/Hide the side panel</source>
      <translation>&amp;Mostrar/ocultar el panel lateral</translation>
    </message>
    <message>
      <source>F11</source>
      <translation>F11</translation>
    </message>
    <message>
      <source>Piano Keyboard</source>
      <translation>Teclado de piano</translation>
    </message>
    <message>
      <source>Fingering</source>
      <translation>Digitación</translation>
    </message>
    <message>
      <source>Show the fingers the score writes by the notes and on the piano keyboard</source>
      <translation>Mostrar la digitación de la partitura junto a las notas y en el teclado</translation>
    </message>
    <message>
      <source>&amp;Preferences ...</source>
      <translation>&amp;Preferencias…</translation>
    </message>
    <message>
      <source>Ctrl+P</source>
      <translation>Ctrl+P</translation>
    </message>
    <message>
      <source>&amp;Song Details ...</source>
      <translation>&amp;Detalles de la pieza…</translation>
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
      <translation>&amp;Archivo</translation>
    </message>
    <message>
      <source>Open &amp;Recent</source>
      <translation>Abrir &amp;reciente</translation>
    </message>
    <message>
      <source>&amp;View</source>
      <translation>&amp;Ver</translation>
    </message>
    <message>
      <source>Set&amp;up</source>
      <translation>&amp;Configuración</translation>
    </message>
    <message>
      <source>&amp;Help</source>
      <translation>Ay&amp;uda</translation>
    </message>
    <message>
      <source>About</source>
      <translation>Acerca de</translation>
    </message>
    <message>
      <source>&lt;b&gt;Keyvane - Version %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Practise the piano: &lt;b&gt;listen&lt;/b&gt;, then &lt;b&gt;play&lt;/b&gt; along with the music.&lt;br&gt;&lt;br&gt;Copyright (c) the Keyvane developers.&lt;br&gt;&lt;br&gt;This program is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 3 of the License, or (at your option) any later version.&lt;br&gt;&lt;br&gt;MIDI input and output go through the RtMidi library by Gary P. Scavone.</source>
      <translation>&lt;b&gt;Keyvane – versión %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Practique el piano: &lt;b&gt;escuche&lt;/b&gt; y luego &lt;b&gt;toque&lt;/b&gt; con la música.&lt;br&gt;&lt;br&gt;Copyright (c) los desarrolladores de Keyvane.&lt;br&gt;&lt;br&gt;Este programa es software libre: puede redistribuirlo y/o modificarlo según los términos de la Licencia Pública General de GNU publicada por la Free Software Foundation, ya sea la versión 3 de la licencia o (a su elección) cualquier versión posterior.&lt;br&gt;&lt;br&gt;La entrada y la salida MIDI pasan por la biblioteca RtMidi de Gary P. Scavone.</translation>
    </message>
    <message>
      <source>Open Midi File</source>
      <translation>Abrir un archivo MIDI</translation>
    </message>
    <message>
      <source>Songs (%1)</source>
      <translation>Canciones (%1)</translation>
    </message>
    <message>
      <source>MusicXML Scores (*.musicxml *.mxl *.xml)</source>
      <translation>Partituras MusicXML (*.musicxml *.mxl *.xml)</translation>
    </message>
    <message>
      <source>Midi Files (*.mid *.midi *.kar)</source>
      <translation>Archivos MIDI (*.mid *.midi *.kar)</translation>
    </message>
    <message>
      <source>Speed up: %1 %</source>
      <translation>Más rápido: %1 %</translation>
    </message>
  </context>
</TS>