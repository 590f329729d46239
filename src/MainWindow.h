/*
 * Declares the main window, which keeps its own copy of the adapter path it is given.
 */
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const QString &adapterPath, QWidget *parent = nullptr);
    ~MainWindow() override;

    void openPath(const QString &path);

private:
    QString adapterPath;
};

#endif // MAINWINDOW_H
